/*
 * Turns a metrics text into maps that a test can look figures up in, plus the first fault found.
 * ParseExposition goes line by line: a HELP or TYPE line sets the current family, and a sample
 * line must belong to that family and have both headers behind it. A fault does not end the walk,
 * so the maps can be filled while error is set, and a test has to check error before it relies on
 * them.
 */
#pragma once
// A strict reader of the Prometheus text format, for tests: every family has one HELP and
// one TYPE before its samples, a family's samples stand together, label values are quoted
// and unescaped here. Samples come back keyed as `name{k="v",...}` in the order written.
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace prophunt_server::test {

struct Exposition {
  std::map<std::string, double> samples;
  std::map<std::string, std::string> types;  // family name -> counter or gauge
  std::string error;                         // empty: the text is well formed
};

inline Exposition ParseExposition(const std::string& text) {
  Exposition e;
  std::set<std::string> helped, closed;
  std::string family;  // the family whose samples may follow
  std::istringstream in(text);
  std::string line;
  // Keeps the first fault, since one bad line often sets off others further down; line is captured
  // by reference, so the message quotes the line being read.
  auto fail = [&](const std::string& why) {
    if (e.error.empty()) e.error = why + ": '" + line + "'";
  };
  while (std::getline(in, line)) {
    if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) {
      const bool help = line[2] == 'H';
      const std::string rest = line.substr(7);
      const std::string name = rest.substr(0, rest.find(' '));
      if (help) {
        if (!helped.insert(name).second) fail("second HELP");
      } else {
        const std::string type = rest.substr(name.size() + 1);
        if (type != "counter" && type != "gauge") fail("unknown TYPE");
        if (!e.types.emplace(name, type).second) fail("second TYPE");
      }
      // The second header of a pair names the current family and changes nothing here. A new name
      // closes the family before it, so a later return to that one is a fault.
      if (name != family) {
        if (!family.empty()) closed.insert(family);
        if (closed.count(name)) fail("family declared after its samples");
        family = name;
      }
      continue;
    }
    if (line.empty() || line[0] == '#') {
      fail("stray line");
      continue;
    }
    size_t i = 0;
    while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
      ++i;
    const std::string name = line.substr(0, i);
    if (name != family || !e.types.count(name) || !helped.count(name))
      fail("sample outside its family");
    std::string key = name;
    if (i < line.size() && line[i] == '{') {
      key += '{';
      ++i;
      bool first = true;
      while (i < line.size() && line[i] != '}') {
        if (!first) {
          if (line[i] != ',') fail("labels not comma separated");
          ++i;
        }
        first = false;
        // A comma must be followed by another label, so a trailing comma as in {a="b",} fails
        // here.
        const size_t eq = line.find("=\"", i);
        if (eq == std::string::npos) {
          fail("label without a quoted value");
          break;
        }
        key += line.substr(i, eq - i) + "=\"";
        i = eq + 2;
        for (; i < line.size() && line[i] != '"'; ++i) {
          if (line[i] != '\\') {
            key += line[i];
            continue;
          }
          const char next = i + 1 < line.size() ? line[++i] : '\0';
          if (next == 'n')
            key += '\n';
          else if (next == '\\' || next == '"')
            key += next;
          else
            fail("bad escape");
        }
        if (i >= line.size()) {
          fail("unterminated label value");
          break;
        }
        ++i;  // the closing quote
        key += '"';
        key += ',';
      }
      // Each finished label leaves a comma behind; dropping the last one gives x{a="1",b="2"} for
      // two labels.
      if (key.back() == ',') key.pop_back();
      key += '}';
      if (i >= line.size()) fail("unterminated labels");
      ++i;
    }
    if (i >= line.size() || line[i] != ' ') {
      fail("no value");
      continue;
    }
    char* end = nullptr;
    const double value = std::strtod(line.c_str() + i + 1, &end);
    // Text left after the number is a fault too, so a sample with a timestamp is refused.
    if (end == line.c_str() + i + 1 || *end != '\0') fail("bad value");
    if (!e.samples.emplace(key, value).second) fail("sample repeated");
  }
  return e;
}

}  // namespace prophunt_server::test
