#pragma once
// Compiling GLSL programs with errors a person can act on.
#include <cstdint>
#include <string>

namespace render {

// Links a program from a vertex and a fragment shader. 0 on failure, with *error naming the
// program, the stage and the driver's log. Needs a current GL context; the caller owns the
// program (glDeleteProgram).
uint32_t CompileProgram(const std::string& name, const char* vertex_source,
                        const char* fragment_source, std::string* error);

}  // namespace render
