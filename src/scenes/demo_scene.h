#pragma once
// A headless demonstration of what the engine runs today: a scene whose components tick a
// countdown with timed routines in game time, a pause that holds them, the stored settings of
// the profile, and a background scene change.
namespace engine {
class App;
}

namespace demo {

// Registers the demonstration scenes, runs `seconds` of simulated time, prints what happens.
// Returns the process exit status.
int Run(engine::App& app, double seconds);

}  // namespace demo
