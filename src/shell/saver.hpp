#pragma once

#include <SDL.h>

#include <functional>
#include <vector>

#include "layers/levels.hpp"
#include "layers/plate.hpp"

namespace orvalen {

class SaverClock;
class SaverDesktop;
class SaverSignals;

// Loads the plate for frames in `format` and views of these sizes, asking keep_loading now and
// then (load_plate_beside_program, for the program).
using PlateLoader = std::function<SharedPlate(Uint32 format, const std::vector<ScreenSize>& sizes,
                                              const KeepLoading& keep_loading)>;

// The saver, on the desktop its windows were opened on (fullscreen at the desktop's resolution,
// in its own window, or in the window a screensaver daemon hands over), until the user touches a
// key or a button, moves the mouse or closes the window, a signal asks it to end, or the daemon
// takes its window away. Returns the exit status; a display lost is a Failure.
int run_saver(SaverDesktop& desktop, SaverSignals& signals, SaverClock& clock,
              const PlateLoader& load_plate);

}  // namespace orvalen
