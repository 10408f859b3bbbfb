/*
 * Gets an advert from the studio service in two requests: first a JSON description, then the PNG
 * named after its id. FetchCreative chains them and calls done with either a complete creative or
 * a reason for having none. ParseCreative and DecodePicture check sizes and values before anything
 * is passed on, and each writes its error text only when it fails.
 */
#include "platform/ads/creative.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // private to this file: other parts may carry their own copy
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "platform/engine/app.h"
#include "platform/http/fetcher.h"

namespace adnet {

namespace {

// Refuses control characters only. Bytes of 128 and above pass, so UTF-8 titles are accepted; the
// unsigned parameter keeps those bytes from comparing as negative.
bool Printable(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c < ' ' || c == 127; });
}

// The id becomes part of the image path and of the sprite name, so slashes, dots and capitals are
// kept out.
bool IdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

const char* ConsentText(Consent c) {
  switch (c) {
    case Consent::Yes: return "true";
    case Consent::No: return "false";
    case Consent::None: break;
  }
  return "none";
}

bool IsClickAddress(std::string_view url) {
  if (url.size() > 512) return false;
  size_t scheme = 0;
  auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  if (starts("https://"))
    scheme = 8;
  else if (starts("http://"))
    scheme = 7;
  else
    return false;
  if (url.size() == scheme || url[scheme] == '/') return false;
  return std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > ' ' && c != 127; });
}

std::optional<Creative> ParseCreative(std::string_view text, std::string* error) {
  if (text.size() > kMaxCreativeBytes) {
    *error = fmt::format("creative of {} bytes refused (at most {})", text.size(), kMaxCreativeBytes);
    return std::nullopt;
  }
  // Parsing with exceptions off turns malformed text into a discarded value, tested next.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    *error = "creative is not a JSON object";
    return std::nullopt;
  }
  Creative c;
  auto str = [&](const char* key, std::string* out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  if (!str("id", &c.id) || c.id.empty() || c.id.size() > 48 ||
      !std::all_of(c.id.begin(), c.id.end(), IdChar)) {
    *error = "creative id missing or not [a-z0-9_]{1,48}";
    return std::nullopt;
  }
  if (!str("title", &c.title) || c.title.size() > 80 || !Printable(c.title)) {
    *error = fmt::format("creative {}: title missing, too long or not printable", c.id);
    return std::nullopt;
  }
  auto sec = j.find("seconds");
  // A value such as 5.0 is refused because it is not an integer in JSON. The range is tested in 64
  // bits, so a huge number cannot wrap into 1..60 when read as int below.
  if (sec == j.end() || !sec->is_number_integer() || sec->get<int64_t>() < 1 ||
      sec->get<int64_t>() > 60) {
    *error = fmt::format("creative {}: seconds missing or outside 1..60", c.id);
    return std::nullopt;
  }
  c.seconds = sec->get<int>();
  if (!str("click", &c.click) || !IsClickAddress(c.click)) {
    *error = fmt::format("creative {}: click-through is not an http or https address", c.id);
    return std::nullopt;
  }
  return c;
}

bool DecodePicture(std::string_view png, Picture* out, std::string* error) {
  if (png.size() > kMaxPictureBytes) {
    *error = fmt::format("picture of {} bytes refused (at most {})", png.size(), kMaxPictureBytes);
    return false;
  }
  const auto* bytes = reinterpret_cast<const stbi_uc*>(png.data());
  const int length = static_cast<int>(png.size());
  int w = 0, h = 0, channels = 0;
  // Reads only the header, so the side limits apply before memory is spent on pixels; a small PNG
  // can declare a very large image.
  if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) {
    *error = "picture is not a PNG";
    return false;
  }
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
    *error = fmt::format("picture of {}x{} refused (at most {} per side)", w, h, kMaxPictureSide);
    return false;
  }
  // The final 4 asks for RGBA whatever the file holds, so a 2x3 picture always yields 24 bytes.
  // The channels value still reports the file's own count and is not used for the size.
  stbi_uc* data = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
  if (!data) {
    *error = "picture cannot be decoded";
    return false;
  }
  out->width = w;
  out->height = h;
  out->rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

// Each path through the replies calls done once: a transport error, an empty 204 reply, a refused
// description or a failed picture ends the chain with nullopt and a reason. Success passes an
// empty reason.
void FetchCreative(engine::App& app, const std::string& network, const std::string& format,
                   const std::string& unit, Consent consent, CreativeDone done) {
  http::Fetcher& fetcher = http::Fetcher::Of(app);
  std::string unit_query;
  for (char ch : unit)  // unit identifiers are ours; anything else is left out of the query
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '/')
      unit_query += ch;
  http::Request request;
  request.path = fmt::format("/ads/fill?network={}&format={}&unit={}&consent={}", network, format,
                             unit_query, ConsentText(consent));
  request.maxBodyBytes = kMaxCreativeBytes;
  engine::App* owner = &app;
  fetcher.Fetch(std::move(request), [owner, done = std::move(done)](const http::Response& r) {
    if (!r.error.empty()) return done(std::nullopt, "studio service: " + r.error);
    if (r.status == 204) return done(std::nullopt, "no fill");
    std::string why;
    std::optional<Creative> c = ParseCreative(r.body, &why);
    if (!c) return done(std::nullopt, why);
    http::Request image;
    image.path = fmt::format("/ads/image/{}.png", c->id);
    image.maxBodyBytes = kMaxPictureBytes;
    http::Fetcher::Of(*owner).Fetch(
        std::move(image), [c = std::move(*c), done](const http::Response& p) mutable {
          if (!p.error.empty()) return done(std::nullopt, "picture: " + p.error);
          std::string why;
          if (!DecodePicture(p.body, &c.picture, &why)) return done(std::nullopt, why);
          done(std::move(c), {});
        });
  });
}

}  // namespace adnet
