// The window surface, made from the SDL window's X11 display and window.
#include "render/vulkan/vulkan_backend.h"

// The X11 headers define short macros (None, Bool, Status): they come last.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

VkResult CreateXlibSurface(VulkanBackend& b) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(b.window), &info) || info.subsystem != SDL_SYSWM_X11)
        return VK_ERROR_INITIALIZATION_FAILED;
    VkXlibSurfaceCreateInfoKHR create{};
    create.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    create.dpy = info.info.x11.display;
    create.window = info.info.x11.window;
    auto createSurface = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(b.vk.CreateXlibSurfaceKHR);
    return createSurface(b.instance, &create, nullptr, &b.surface);
}
