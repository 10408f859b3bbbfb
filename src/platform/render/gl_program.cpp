/*
 * Builds a linked GLSL program from two sources and turns the driver's complaints into one
 * message. Compile handles each stage and deletes its own shader on failure, then CompileProgram
 * attaches both, links and reads the link status. The failure paths delete the GL objects made so
 * far, so a return of 0 leaves the caller nothing to free.
 */
#include "platform/render/gl_program.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

namespace render {

namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The length GL reports includes the closing NUL, which the trimming loop below removes along
  // with trailing newlines.
  std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

GLuint Compile(GLenum stage, const char* source, const std::string& name, std::string* error) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    *error = fmt::format("the {} shader of '{}' failed to compile: {}",
                         stage == GL_VERTEX_SHADER ? "vertex" : "fragment", name,
                         ShaderLog(shader));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

uint32_t CompileProgram(const std::string& name, const char* vertex_source,
                        const char* fragment_source, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex_source, name, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment_source, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Attached shaders are only marked here; GL frees them together with the program, whether the
  // link worked or not.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    *error = fmt::format("the program '{}' failed to link: {}", name, log.c_str());
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace render
