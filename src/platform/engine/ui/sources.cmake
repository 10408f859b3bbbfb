# The UI model: part of the engine library (included by the engine's CMakeLists.txt).
list(APPEND ENGINE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/animator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/builders.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/button.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/canvas.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/canvas_group.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/dropdown.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/event_system.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/graphic.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/input_field.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/rect_transform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/screen.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/selectable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/slider.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/toggle.cpp)
