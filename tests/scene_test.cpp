#include "shell/scene.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "fixtures.hpp"

namespace orvalen {
namespace {

using testing::count_differences;
using testing::make_plate;
using testing::make_surface;
using testing::rgb_at;

// Which pixels of a w x h screen some star covers at time t.
std::vector<bool> starred_pixels(int w, int h, double t) {
    std::vector<bool> starred(static_cast<std::size_t>(w) * h, false);
    std::vector<Square> squares;
    StarList(w, h).squares(t, squares);
    for (const Square& square : squares) {
        for (int y = square.rect.y; y < square.rect.y + square.rect.h; ++y) {
            for (int x = square.rect.x; x < square.rect.x + square.rect.w; ++x) {
                starred[static_cast<std::size_t>(y) * w + x] = true;
            }
        }
    }
    return starred;
}

SurfacePtr frame_of_fresh_scene(int pw, int ph, int w, int h, double t) {
    Scene scene(share_plate(make_plate(pw, ph), {{w, h}}), w, h);
    SurfacePtr screen = make_surface(w, h);
    scene.step(screen.get(), t);
    return screen;
}

TEST(Scene, CropOfScreenSizeIsCopiedPixelForPixel) {
    // On 1920x1080 at t = 60 the crop of a 2048x1152 plate is (56, 0, 1920, 1080).
    SurfacePtr plate = make_plate(2048, 1152);
    SurfacePtr reference = make_plate(2048, 1152);
    Scene scene(share_plate(std::move(plate), {{1920, 1080}}), 1920, 1080);
    SurfacePtr screen = make_surface(1920, 1080);
    scene.step(screen.get(), 60);

    const std::vector<bool> starred = starred_pixels(1920, 1080, 60);
    int checked = 0;
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            if (!starred[y * 1920 + x]) {
                ASSERT_EQ(rgb_at(screen.get(), x, y), rgb_at(reference.get(), 56 + x, y))
                    << x << "," << y;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1920 * 1080 - 700);
}

TEST(Scene, AFrameDependsOnlyOnItsTime) {
    // Drawn after another frame, twice, or first: the same pixels.
    Scene scene(share_plate(make_plate(400, 240), {{160, 90}}), 160, 90);
    SurfacePtr screen = make_surface(160, 90);
    scene.step(screen.get(), 2);
    scene.step(screen.get(), 32);
    SurfacePtr fresh = frame_of_fresh_scene(400, 240, 160, 90, 32);
    EXPECT_EQ(count_differences(screen.get(), fresh.get(), "scene_after_other"), 0);
    scene.step(screen.get(), 32);
    EXPECT_EQ(count_differences(screen.get(), fresh.get(), "scene_twice"), 0);
}

TEST(Scene, FramesThatKeepTheirCropMatchFreshOnes) {
    // A plate close to the screen's size keeps its crop for many frames in a row, so most of
    // these frames only put back what the stars touched.
    Scene scene(share_plate(make_plate(200, 112), {{160, 90}}), 160, 90);
    SurfacePtr screen = make_surface(160, 90);
    int kept = 0;
    for (int i = 0; i < 120; ++i) {
        const double t = i / 30.0;
        scene.step(screen.get(), t);
        kept += scene.changed_everything() ? 0 : 1;
        SurfacePtr fresh = frame_of_fresh_scene(200, 112, 160, 90, t);
        ASSERT_EQ(count_differences(screen.get(), fresh.get(), "scene_kept"), 0) << "frame " << i;
    }
    EXPECT_GT(kept, 60);
}

TEST(Scene, PlatesSmallerOrLargerThanTheScreenCoverIt) {
    // A flat plate of any size comes out as that colour everywhere no star covers.
    for (auto [pw, ph] : {std::pair{40, 24}, {2, 2}, {700, 300}}) {
        SurfacePtr flat = make_surface(pw, ph);
        SDL_FillRect(flat.get(), nullptr, SDL_MapRGB(flat->format, 30, 60, 90));
        Scene scene(share_plate(std::move(flat), {{160, 90}}), 160, 90);
        SurfacePtr screen = make_surface(160, 90);
        for (double t : {0.0, 31.0, 77.7}) {
            scene.step(screen.get(), t);
            const std::vector<bool> starred = starred_pixels(160, 90, t);
            for (int y = 0; y < 90; ++y) {
                for (int x = 0; x < 160; ++x) {
                    if (!starred[y * 160 + x]) {
                        ASSERT_EQ(rgb_at(screen.get(), x, y), (testing::Rgb{30, 60, 90}))
                            << pw << "x" << ph << " at t = " << t << ", pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(Scene, ANewScreenIsDrawnWholeOnceTheSceneIsTold) {
    // Both times share one crop, so without being told the scene would only put back stars.
    const double t0 = 1.0;
    const double t1 = 1.0 + 1 / 30.0;
    ASSERT_EQ(CropPath(200, 112, 160, 90).at(t0), CropPath(200, 112, 160, 90).at(t1));
    Scene scene(share_plate(make_plate(200, 112), {{160, 90}}), 160, 90);
    SurfacePtr first = make_surface(160, 90);
    scene.step(first.get(), t0);
    EXPECT_TRUE(scene.changed_everything()) << "the first frame is drawn whole";

    SurfacePtr second = make_surface(160, 90);
    scene.redraw_all();
    scene.step(second.get(), t1);
    EXPECT_TRUE(scene.changed_everything());
    SurfacePtr fresh = frame_of_fresh_scene(200, 112, 160, 90, t1);
    EXPECT_EQ(count_differences(second.get(), fresh.get(), "scene_new_screen"), 0);

    // Untold, the next frame on the same screen changes only the stars' rectangles.
    scene.step(second.get(), t1 + 1 / 30.0);
    EXPECT_FALSE(scene.changed_everything());
    EXPECT_FALSE(scene.changed_rects().empty());
}

TEST(Scene, ScenesOfDifferentSizesShareOnePlate) {
    const SharedPlate plate = share_plate(make_plate(400, 240), {{160, 90}, {320, 180}});
    Scene small(plate, 160, 90);
    Scene large(plate, 320, 180);
    for (auto [scene, w, h] : {std::tuple{&small, 160, 90}, {&large, 320, 180}}) {
        SurfacePtr screen = make_surface(w, h);
        scene->step(screen.get(), 32);
        SurfacePtr fresh = frame_of_fresh_scene(400, 240, w, h, 32);
        EXPECT_EQ(count_differences(screen.get(), fresh.get(), "scene_shared_plate"), 0) << w;
    }
    EXPECT_EQ(plate.use_count(), 3);
}

}  // namespace
}  // namespace orvalen
