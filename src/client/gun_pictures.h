#pragma once
// The gun shop's pictures: each gun's own 3D model drawn from the side once at start, on a
// light showcase, and handed to the UI renderer under the sprite name the shop shows.
#include <string>
#include <vector>

namespace render {
class SceneRenderer;
class UiRenderer;
}  // namespace render

namespace client {

struct GunPicture {
  std::string sprite;  // the shop's sprite name ("gun_tec9")
  int look = 0;        // the model's animation type: 0 pistol, 1 shotgun, 2 rifle, 3 sniper
};

// The shop's guns and the model each shows.
const std::vector<GunPicture>& ShopGunPictures();

// Draws each picture into the current framebuffer's lower-left corner and adds it as a sprite;
// the sprites that could not be added. Needs the renderers' GL context.
std::vector<std::string> AddGunPictures(render::SceneRenderer& scene, render::UiRenderer& ui);

}  // namespace client
