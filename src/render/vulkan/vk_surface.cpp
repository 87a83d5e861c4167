// The window surface, made from the SDL window's X11 display and window.
#include "render/vulkan/vulkan_backend.h"

#include <stdexcept>
#include <string>

// The X11 headers define short macros (None, Bool, Status): they come last.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

VkResult CreateXlibSurface(VulkanBackend& b) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(b.window), &info))
        throw std::runtime_error(std::string("create Xlib Vulkan surface: no window information: ") + SDL_GetError());
    if (info.subsystem != SDL_SYSWM_X11)
        throw std::runtime_error("create Xlib Vulkan surface: the window is not an X11 window");
    VkXlibSurfaceCreateInfoKHR create{};
    create.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    create.dpy = info.info.x11.display;
    create.window = info.info.x11.window;
    auto createSurface = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(b.vk.CreateXlibSurfaceKHR);
    return createSurface(b.instance, &create, nullptr, &b.surface);
}
