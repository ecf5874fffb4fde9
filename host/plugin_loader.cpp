// Finding a plug-in's commands as the engine does: LoadLibrary (dlopen
// elsewhere), InquireFunction, then the command table by name.
#if defined(_WIN32)
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/reference_host.h"

namespace refhost {

namespace {

#if defined(_WIN32)
void *open_library(const std::string &path, std::string *reason) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) *reason = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void *>(module);
}
void close_library(void *handle) { FreeLibrary(reinterpret_cast<HMODULE>(handle)); }
auto find_symbol(void *handle, const char *name) { return GetProcAddress(reinterpret_cast<HMODULE>(handle), name); }
#elif defined(__EMSCRIPTEN__)
// A WebAssembly module links the plug-in statically and binds its functions
// in a PluginBinding of its own; there are no libraries to load.
void *open_library(const std::string &, std::string *reason) {
    *reason = "this build loads no plug-in libraries";
    return nullptr;
}
void close_library(void *) {}
void *find_symbol(void *, const char *) { return nullptr; }
#else
void *open_library(const std::string &path, std::string *reason) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *text = dlerror();
        *reason = text != nullptr ? text : "unknown error";
    }
    return handle;
}
void close_library(void *handle) { dlclose(handle); }
void *find_symbol(void *handle, const char *name) { return dlsym(handle, name); }
#endif

// The loader hands out untyped addresses; copying the bits is the portable
// way to turn one into a typed function pointer.
template <typename Function>
Function symbol(void *handle, const char *name) {
    auto address = find_symbol(handle, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address, "function and symbol addresses differ in size");
    std::memcpy(&function, &address, sizeof function);
    return function;
}

}  // namespace

CommandFunction PluginBinding::find(const std::string &command_name) const {
    if (inquire == nullptr) return nullptr;
    for (const CommandEntry *row = inquire(); row != nullptr && row->name != nullptr; ++row) {
        if (command_name == row->name) return row->function;
    }
    return nullptr;
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::open(const std::string &path, std::string *error) {
    auto fail = [&](const std::string &message) {
        if (error != nullptr) *error = message;
        return std::unique_ptr<LoadedPlugin>();
    };
    std::string reason;
    void *handle = open_library(path, &reason);
    if (handle == nullptr) return fail("cannot load " + path + ": " + reason);
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    plugin->handle_ = handle;  // closed by the destructor from here on
    plugin->binding_.inquire = symbol<const CommandEntry *(*)()>(handle, "InquireFunction");
    if (plugin->binding_.inquire == nullptr) return fail(path + " has no InquireFunction");
    plugin->binding_.set_script_sdk = symbol<int32_t (*)(const intptr_t *)>(handle, "SetScriptSDK");
    if (error != nullptr) error->clear();
    return plugin;
}

LoadedPlugin::~LoadedPlugin() {
    if (handle_ != nullptr) close_library(handle_);
}

const PluginBinding &LoadedPlugin::binding() const { return binding_; }

int32_t call_command(CommandFunction function, const std::vector<int32_t> &args) {
    if (function == nullptr) throw std::invalid_argument("no such command");
    // An array of exactly the given length, so that a command reading past
    // its arguments shows up under AddressSanitizer.
    std::unique_ptr<int32_t[]> exact(new int32_t[args.size()]);
    std::copy(args.begin(), args.end(), exact.get());
    return function(exact.get());
}

}  // namespace refhost
