// Opening the system's Vulkan loader and looking up the back-end's entry points.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "render/vulkan/vulkan_backend.h"

namespace {

// Where entry points come from: the loader's lookup, and the test hook that may
// replace or drop what it finds.
struct LOOKUP {
    PFN_vkGetInstanceProcAddr get;
    PFN_vkVoidFunction (*hook)(const char* name, PFN_vkVoidFunction found);
};

PFN_vkVoidFunction Lookup(const LOOKUP& l, VkInstance instance, const char* name) {
    PFN_vkVoidFunction f = l.get(instance, name);
    if (l.hook) f = l.hook(name, f);
    return f;
}

template <typename T>
void Require(const LOOKUP& l, VkInstance instance, T& slot, const char* name) {
    PFN_vkVoidFunction f = Lookup(l, instance, name);
    if (!f) throw std::runtime_error(std::string("Missing ") + name);
    slot = reinterpret_cast<T>(f);
}

}  // namespace

// Steps 3 and 4 of start-up: the loader module and the global entry points.
void LoadVulkanLoader(VulkanBackend& b) {
    b.loader = dlopen(b.loaderFile, RTLD_NOW | RTLD_LOCAL);
    if (!b.loader) throw std::runtime_error("Vulkan runtime missing");
    b.vk.GetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(b.loader, "vkGetInstanceProcAddr"));
    if (!b.vk.GetInstanceProcAddr) throw std::runtime_error("Invalid Vulkan loader");
    const LOOKUP l{b.vk.GetInstanceProcAddr, b.lookupHook};
    // A loader that cannot make an instance is no loader at all.
    b.vk.CreateInstance = reinterpret_cast<PFN_vkCreateInstance>(Lookup(l, VK_NULL_HANDLE, "vkCreateInstance"));
    if (!b.vk.CreateInstance) throw std::runtime_error("Invalid Vulkan loader");
    b.vk.EnumerateInstanceVersion =
        reinterpret_cast<PFN_vkEnumerateInstanceVersion>(Lookup(l, VK_NULL_HANDLE, "vkEnumerateInstanceVersion"));
}

// Step 6: every entry point through the instance; the window ones only with a window.
void FetchVulkanFunctions(VulkanBackend& b) {
    const LOOKUP l{b.vk.GetInstanceProcAddr, b.lookupHook};
#define KS_VK_REQUIRE(name) Require(l, b.instance, b.vk.name, "vk" #name);
    KS_VK_REQUIRED_FUNCTIONS(KS_VK_REQUIRE)
    if (b.window) {
        Require(l, b.instance, b.vk.CreateXlibSurfaceKHR, "vkCreateXlibSurfaceKHR");
        KS_VK_WINDOW_FUNCTIONS(KS_VK_REQUIRE)
        b.vk.GetPhysicalDeviceSurfacePresentModesKHR = reinterpret_cast<PFN_vkGetPhysicalDeviceSurfacePresentModesKHR>(
            Lookup(l, b.instance, "vkGetPhysicalDeviceSurfacePresentModesKHR"));
    }
#undef KS_VK_REQUIRE
    b.vk.GetPhysicalDeviceFeatures2 =
        reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2>(Lookup(l, b.instance, "vkGetPhysicalDeviceFeatures2"));
    b.vk.CreatePipelineCache =
        reinterpret_cast<PFN_vkCreatePipelineCache>(Lookup(l, b.instance, "vkCreatePipelineCache"));
    b.vk.DestroyPipelineCache =
        reinterpret_cast<PFN_vkDestroyPipelineCache>(Lookup(l, b.instance, "vkDestroyPipelineCache"));
    b.vk.GetPipelineCacheData =
        reinterpret_cast<PFN_vkGetPipelineCacheData>(Lookup(l, b.instance, "vkGetPipelineCacheData"));
}

void UnloadVulkanLoader(VulkanBackend& b) {
    if (b.loader) dlclose(b.loader);
    b.loader = nullptr;
    b.vk = VK_FUNCTIONS{};
}
