// A service that answers what it likes: garbage, many megabytes, creatives with a foreign
// click-through or an oversized picture. Each is refused with a log line, and the game plays on.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/ads/creative.h"
#include "platform/remoteconfig/config_manager.h"
#include "platform/studio/creative_images.h"
#include "studio_fixture.h"

namespace ads_test {
namespace {

// The one callback answers both the advert fill and the posted configuration request, so in each
// case the same bad body reaches both readers.
struct HostileService {
  httplib::Server http;
  std::thread thread;
  int port = 0;
  explicit HostileService(std::function<void(const httplib::Request&, httplib::Response&)> fill,
                          std::string picture) {
    http.Get("/ads/fill", fill);
    http.Get(R"(/ads/image/.*)", [picture](const httplib::Request&, httplib::Response& r) {
      r.set_content(picture, "image/png");
    });
    http.Post("/config", [fill](const httplib::Request& q, httplib::Response& r) { fill(q, r); });
    // Binding comes before the thread starts, so the port is known to the caller as soon as the
    // constructor ends. The constructor then waits for the listening loop, so a client can connect
    // at once.
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::yield();
  }
  ~HostileService() {
    // Stopping makes the listening call return. Without it the join would wait forever, and the
    // thread uses this object's server, so it must end before the members go.
    http.stop();
    thread.join();
  }
};

// The link is pasted in without escaping, so it must hold no quote or backslash, or the JSON
// itself would break.
std::string CreativeJson(const std::string& click) {
  return R"({"id":"x_1","title":"Hostile","seconds":3,"click":")" + click + R"("})";
}

TEST(HostileService, EveryBadAnswerIsRefusedWithALogLineAndNoAdvert) {
  const std::string picture = studio::CreativePng("x_1", 64, 32);
  // An empty line marks the case that must be accepted. The megabytes body is 8 << 20 = 8388608
  // bytes against a cap of 4096. The huge picture carries 300 << 10 = 307200 bytes of padding,
  // which alone passes the 262144 cap however small the PNG packs.
  struct Case {
    std::string name;
    std::string body;
    std::string picture;
    std::string line;
  } cases[] = {
      {"garbage", "\x01\x02 not json {{{", picture, "creative is not a JSON object"},
      {"megabytes", std::string(8 << 20, 'x'), picture, "answer longer than 4096 bytes"},
      {"script link", CreativeJson("javascript:alert(1)"), picture, "click-through is not an http"},
      {"file link", CreativeJson("file:///etc/passwd"), picture, "click-through is not an http"},
      {"huge picture", CreativeJson("https://ok.example/"), studio::CreativePng("x_1", 1024, 1024) +
                                                                 std::string(300 << 10, '\0'),
       "answer longer than 262144 bytes"},
      {"wide picture", CreativeJson("https://ok.example/"), studio::CreativePng("x_1", 1024, 1),
       ""},
  };
  for (const Case& c : cases) {
    HostileService hostile([&](const httplib::Request&, httplib::Response& r) {
      r.set_content(c.body, "application/json");
    }, c.picture);
    Device d(Fills(1, 1, 1), 1);
    // The device's own studio service keeps running, but the fetcher is turned to the hostile port
    // before Start loads the first scene.
    http::Fetcher::Of(*d.app).SetAddress("127.0.0.1", static_cast<uint16_t>(hostile.port));
    d.Start();
    ASSERT_TRUE(d.Settle()) << c.name;
    if (c.line.empty()) {  // a picture within the caps is taken
      EXPECT_TRUE(d.ads().IsRewardedAd()) << c.name;
      continue;
    }
    EXPECT_FALSE(d.ads().IsRewardedAd()) << c.name;
    // Asking for an advert outright shows that nothing was kept from the refused answer.
    d.ads().ShowAdds();
    EXPECT_FALSE(d.Shown("AdvertScreen")) << c.name;
    EXPECT_FALSE(d.Shown("AdvertBanner")) << c.name;
    EXPECT_TRUE(d.Logged(c.line)) << c.name;
    EXPECT_TRUE(d.app->GetApplication().openedUrls.empty()) << c.name;
  }
}

TEST(CreativeChecks, PicturesOverTheSideCapAreRefusedBeforeDecoding) {
  adnet::Picture p;
  std::string why;
  ASSERT_TRUE(adnet::DecodePicture(studio::CreativePng("x", 1024, 1024), &p, &why)) << why;
  // Four bytes a pixel: 1024 x 1024 x 4 = 4194304.
  EXPECT_EQ(p.rgba.size(), 1024u * 1024u * 4u);
  // A PNG header claiming 5000 x 5000: refused from its size fields alone.
  std::string png = studio::CreativePng("x", 8, 8);
  // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, high byte first, and
  // 0x1388 is 5000. The header's checksum is left stale, so the message expected below must come
  // from the size.
  png[16] = 0, png[17] = 0, png[18] = 0x13, png[19] = char(0x88);
  png[20] = 0, png[21] = 0, png[22] = 0x13, png[23] = char(0x88);
  EXPECT_FALSE(adnet::DecodePicture(png, &p, &why));
  EXPECT_NE(why.find("5000x5000 refused"), std::string::npos) << why;
  EXPECT_FALSE(adnet::DecodePicture("GIF89a", &p, &why));
}

TEST(CreativeChecks, OnlyWebAddressesAreClickThroughs) {
  for (const char* ok : {"https://a.example/x?y=1", "HTTP://a.example"})
    EXPECT_TRUE(adnet::IsClickAddress(ok)) << ok;
  // The refused ones lack a host, a scheme or a web scheme, or hold a space or line break.
  for (const char* bad : {"", "https://", "http:///x", "ftp://a.example", "https://a b",
                          "https://a\nb", "javascript:x", "file:///x/y", "a.example"})
    EXPECT_FALSE(adnet::IsClickAddress(bad)) << bad;
}

TEST(RemoteConfigParse, OnlyAnObjectOfStringsWithinTheCapIsTaken) {
  std::string why;
  auto ok = remoteconfig::ParseConfigValues(R"({"version":"1.3","n":5,"o":{}})", &why);
  ASSERT_TRUE(ok);
  // The number and the object are dropped one by one without failing the rest, so just the string
  // value remains.
  EXPECT_EQ(ok->size(), 1u);
  EXPECT_EQ(ok->at("version"), "1.3");
  EXPECT_FALSE(remoteconfig::ParseConfigValues("[1,2]", &why));
  EXPECT_FALSE(remoteconfig::ParseConfigValues("{", &why));
  // The value alone is as long as the cap, and the 14 characters around it take the text over.
  EXPECT_FALSE(remoteconfig::ParseConfigValues(
      "{\"version\":\"" + std::string(remoteconfig::kMaxConfigBytes, '1') + "\"}", &why));
}

}  // namespace
}  // namespace ads_test
