#include "plot/window.h"
#include "plot/surface.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace {

// The few functions of the window library that the window needs, looked up
// when it is loaded. Only its headers are used at build time.
struct sdl_api {
  SDL_bool (*SetHint)(const char*, const char*);
  int (*Init)(Uint32);
  void (*Quit)();
  SDL_Window* (*CreateWindow)(const char*, int, int, int, int, Uint32);
  void (*DestroyWindow)(SDL_Window*);
  SDL_Surface* (*GetWindowSurface)(SDL_Window*);
  int (*UpdateWindowSurface)(SDL_Window*);
  SDL_Surface* (*CreateRGBSurfaceWithFormat)(Uint32, int, int, int, Uint32);
  void (*FreeSurface)(SDL_Surface*);
  int (*SetPaletteColors)(SDL_Palette*, const SDL_Color*, int, int);
  int (*UpperBlit)(SDL_Surface*, const SDL_Rect*, SDL_Surface*, SDL_Rect*);
  int (*PollEvent)(SDL_Event*);
  const char* (*GetCurrentVideoDriver)();
};

bool enabled = true;
bool loaded = false;
bool load_failed = false;
sdl_api sdl;
SDL_Window* window = nullptr;
SDL_Surface* picture = nullptr;

template <class F>
bool resolve(void* lib, F& fn, const char* name) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

// Loads the library once; it stays loaded for the rest of the run.
bool load() {
  if (loaded) return true;
  if (load_failed) return false;
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib && resolve(lib, sdl.SetHint, "SDL_SetHint") &&
      resolve(lib, sdl.Init, "SDL_Init") &&
      resolve(lib, sdl.Quit, "SDL_Quit") &&
      resolve(lib, sdl.CreateWindow, "SDL_CreateWindow") &&
      resolve(lib, sdl.DestroyWindow, "SDL_DestroyWindow") &&
      resolve(lib, sdl.GetWindowSurface, "SDL_GetWindowSurface") &&
      resolve(lib, sdl.UpdateWindowSurface, "SDL_UpdateWindowSurface") &&
      resolve(lib, sdl.CreateRGBSurfaceWithFormat,
              "SDL_CreateRGBSurfaceWithFormat") &&
      resolve(lib, sdl.FreeSurface, "SDL_FreeSurface") &&
      resolve(lib, sdl.SetPaletteColors, "SDL_SetPaletteColors") &&
      resolve(lib, sdl.UpperBlit, "SDL_UpperBlit") &&
      resolve(lib, sdl.PollEvent, "SDL_PollEvent") &&
      resolve(lib, sdl.GetCurrentVideoDriver, "SDL_GetCurrentVideoDriver")) {
    loaded = true;
    return true;
  }
  if (lib) dlclose(lib);
  load_failed = true;
  return false;
}

// Starts the video subsystem. Probing for a display may make the platform
// libraries print to standard error (a missing Wayland runtime directory, for
// one); a run without a display must look as it does without a window, so
// standard error is pointed at /dev/null for the probe.
bool start_video() {
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, 2);
  if (null >= 0) close(null);
  bool ok = sdl.Init(SDL_INIT_VIDEO) == 0;
  // Without a display the library falls back to drivers that show nothing
  // (offscreen, dummy); only a desktop session counts as a display.
  if (ok) {
    const char* driver = sdl.GetCurrentVideoDriver();
    ok = driver && (std::strcmp(driver, "x11") == 0 ||
                    std::strcmp(driver, "wayland") == 0);
  }
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  return ok;
}

void redraw() {
  SDL_Surface* target = sdl.GetWindowSurface(window);
  if (!target) return;
  sdl.UpperBlit(picture, nullptr, target, nullptr);
  sdl.UpdateWindowSurface(window);
}

// A display can only be there when the environment names one, or names the
// library's video driver. Without any of them nothing is loaded: loading the
// library and the many it pulls in costs more than the rest of the run.
bool display_named() {
  return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY") ||
         getenv("SDL_VIDEODRIVER");
}

}  // namespace

bool win_open(const uint8_t* pixels, const uint8_t (*palette)[3],
              const char* title) {
  if (window) return true;
  if (!enabled || !display_named() || !load()) return false;
  // Ctrl-C must still end the program while the chart waits.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Look for a desktop session only, not for a console display to take over.
  // A driver named in the environment still comes first.
  sdl.SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (!start_video()) {
    sdl.Quit();
    return false;
  }
  picture = sdl.CreateRGBSurfaceWithFormat(0, surf_width, surf_height, 8,
                                           SDL_PIXELFORMAT_INDEX8);
  if (picture) {
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) {
      colours[i] = SDL_Color{palette[i][0], palette[i][1], palette[i][2], 255};
    }
    sdl.SetPaletteColors(picture->format->palette, colours, 0, 16);
    auto* dst = static_cast<uint8_t*>(picture->pixels);
    for (int y = 0; y < surf_height; ++y) {
      std::memcpy(dst + y * picture->pitch, pixels + y * surf_width,
                  surf_width);
    }
    window = sdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED,
                              SDL_WINDOWPOS_UNDEFINED, surf_width, surf_height,
                              SDL_WINDOW_SHOWN);
  }
  if (!window) {
    if (picture) sdl.FreeSurface(picture);
    picture = nullptr;
    sdl.Quit();
    return false;
  }
  redraw();
  return true;
}

bool win_is_open() { return window != nullptr; }

bool win_pump() {
  if (!window) return false;
  bool answered = false;
  bool dirty = false;
  SDL_Event ev;
  while (sdl.PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        answered = true;
        break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            answered = true;
            break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            dirty = true;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        if (ev.key.keysym.sym == SDLK_RETURN ||
            ev.key.keysym.sym == SDLK_KP_ENTER) {
          answered = true;
        }
        break;
      default:
        break;
    }
  }
  if (dirty && !answered) redraw();
  return answered;
}

void win_close() {
  if (!window) return;
  sdl.DestroyWindow(window);
  sdl.FreeSurface(picture);
  window = nullptr;
  picture = nullptr;
  sdl.Quit();
}

void win_enable(bool on) { enabled = on; }
