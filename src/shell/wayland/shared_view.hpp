#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "layers/levels.hpp"
#include "layers/plate.hpp"
#include "shell/scene.hpp"
#include "shell/wayland/buffer_ledger.hpp"
#include "shell/wayland/shm_buffer.hpp"

namespace orvalen {

class WaylandConnection;
class WaylandWindow;

// Numbers every frame the views of one desktop draw, so that a window that comes to another
// view (its size changed) never takes that view's last frame for the one it shows.
class FrameNumbers {
  public:
    std::uint64_t next() { return ++drawn_; }

  private:
    std::uint64_t drawn_ = 0;
};

// One view for every window of one size in pixels: its scene over the plate, drawn once a frame
// into buffers of shared memory that each of those windows shows. Outputs of one size show the
// same frame (as X shows one view on monitors that overlap), so forty of them cost one scene and
// two or three buffers, not forty.
//
// A buffer the compositor holds for any of the windows is never written, and one that missed
// frames gets their changes before it is drawn on (BufferLedger). A frame is drawn once a window
// of the view can show it, and goes to each window that can; one that could not (its output
// hidden) gets the next whole.
class SharedView {
  public:
    // `numbers` numbers the frames of every view of the desktop, and outlives them.
    SharedView(WaylandConnection& connection, FrameNumbers& numbers, ScreenSize pixels);

    ScreenSize pixels() const { return pixels_; }
    // A scene over the plate; the buffers drawn before go.
    void build(const SharedPlate& plate);

    // Shows a black frame in the windows until the first picture: they are on the screen, and
    // have the keyboard, while the plate loads.
    void show_blank(const std::vector<WaylandWindow*>& windows);
    // Draws the frame of time t, once built, and shows it in each of the windows that can show
    // it now.
    void draw(double t, const std::vector<WaylandWindow*>& windows);

  private:
    // The buffer to draw in next, brought up to the frame shown last; none when all are held.
    std::optional<int> next_buffer(std::size_t windows);

    WaylandConnection& connection_;
    FrameNumbers& numbers_;
    ScreenSize pixels_;
    std::optional<Scene> scene_;
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
    BufferLedger ledger_;
    int last_ = -1;            // the buffer drawn last
    std::uint64_t frame_ = 0;  // the number of the frame drawn last; 0 before the first
    std::vector<PixelRect> changed_;
    std::vector<PixelRect> damage_;
};

}  // namespace orvalen
