// Finding a plug-in's commands as the engine does: dlopen, InquireFunction,
// then the command table by name.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "host/reference_host.h"

namespace refhost {

namespace {

// dlsym hands out object pointers; copying the bits is the portable way to
// turn one into a function pointer.
template <typename Function>
Function symbol(void *handle, const char *name) {
    void *address = dlsym(handle, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address, "function and object pointers differ in size");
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
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        return fail("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    plugin->handle_ = handle;  // closed by the destructor from here on
    plugin->binding_.inquire = symbol<const CommandEntry *(*)()>(handle, "InquireFunction");
    if (plugin->binding_.inquire == nullptr) return fail(path + " has no InquireFunction");
    plugin->binding_.set_script_sdk = symbol<int32_t (*)(const intptr_t *)>(handle, "SetScriptSDK");
    if (error != nullptr) error->clear();
    return plugin;
}

LoadedPlugin::~LoadedPlugin() {
    if (handle_ != nullptr) dlclose(handle_);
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
