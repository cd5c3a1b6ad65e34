#include "shell/wayland/shared_view.hpp"

#include "shell/wayland/damage.hpp"
#include "shell/wayland/wayland_connection.hpp"
#include "shell/wayland/wayland_window.hpp"

namespace orvalen {
namespace {

// The buffers a view may have: two take turns while the compositor holds the one it shows; a
// third when it holds both. A window that could not show the last frames holds the buffer it
// shows until it can, so each window beyond the first may need one more.
constexpr std::size_t MOST_BUFFERS = 3;

}  // namespace

SharedView::SharedView(WaylandConnection& connection, FrameNumbers& numbers, ScreenSize pixels)
    : connection_(connection), numbers_(numbers), pixels_(pixels) {}

void SharedView::build(const SharedPlate& plate) {
    scene_.emplace(plate, pixels_.w, pixels_.h);
    // Buffers drawn before go; the compositor keeps what it shows until the next commit.
    buffers_.clear();
    ledger_ = BufferLedger();
    last_ = -1;
}

void SharedView::show_blank(const std::vector<WaylandWindow*>& windows) {
    if (!buffers_.empty()) {
        return;
    }
    // New shared memory reads as zeros: black.
    buffers_.push_back(std::make_unique<ShmBuffer>(connection_.shm(), pixels_));
    ledger_.add();
    for (WaylandWindow* window : windows) {
        if (window->configured()) {
            window->present(*buffers_[0], nullptr, 0, false);
            connection_.send();
        }
    }
    buffers_[0]->hand_over();
}

std::optional<int> SharedView::next_buffer(std::size_t windows) {
    std::vector<bool> held;
    for (const std::unique_ptr<ShmBuffer>& buffer : buffers_) {
        held.push_back(buffer->held());
    }
    std::optional<int> index = ledger_.pick(held);
    if (!index && buffers_.size() < MOST_BUFFERS + windows - 1) {
        buffers_.push_back(std::make_unique<ShmBuffer>(connection_.shm(), pixels_));
        index = ledger_.add();
    }
    if (!index) {
        return std::nullopt;
    }
    ShmBuffer& buffer = *buffers_[*index];
    if (last_ < 0) {
        scene_->redraw_all();  // nothing drawn yet
    } else if (*index != last_) {
        buffer.copy_from(*buffers_[last_],
                         ledger_.lacks_whole(*index) ? nullptr : &ledger_.lacks(*index));
    }
    ledger_.caught_up(*index);
    return index;
}

void SharedView::draw(double t, const std::vector<WaylandWindow*>& windows) {
    if (!scene_) {
        return;
    }
    std::vector<WaylandWindow*> ready;
    for (WaylandWindow* window : windows) {
        if (window->ready()) {
            ready.push_back(window);
        }
    }
    if (ready.empty()) {
        return;
    }
    const int before = last_;
    const std::optional<int> next = next_buffer(windows.size());
    if (!next) {
        return;  // every buffer is still the compositor's: the next pass tries again
    }
    const int index = *next;
    ShmBuffer& buffer = *buffers_[index];
    scene_->step(buffer.surface(), t);
    // A new size shows the whole buffer, whatever the scene changed.
    const bool whole = before < 0 || scene_->changed_everything();
    changed_.clear();
    if (!whole) {
        for (const SDL_Rect& rect : scene_->changed_rects()) {
            changed_.push_back({rect.x, rect.y, rect.w, rect.h});
        }
        damage_ = merge_damage(changed_, pixels_);
    }
    ledger_.drawn(index, whole ? nullptr : &changed_);
    const std::uint64_t previous = frame_;
    frame_ = numbers_.next();
    for (WaylandWindow* window : ready) {
        // A window that missed the frame before lacks more than this one changed.
        const bool current = !whole && previous != 0 && window->shown_frame() == previous;
        window->present(buffer, current ? &damage_ : nullptr, frame_, true);
        // Each window's requests go before the next one's are written: libwayland holds only
        // a few kilobytes of them, and fails when it cannot send more.
        connection_.send();
    }
    buffer.hand_over();
    last_ = index;
}

}  // namespace orvalen
