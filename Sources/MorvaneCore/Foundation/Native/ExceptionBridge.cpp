#include "MorvaneCore/Foundation/Native/ExceptionBridge.hpp"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace morvane {
namespace {

std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

} // namespace

std::exception_ptr ExceptionBridge::catching(const std::function<void()>& body) {
    if (!body) return nullptr;
    try {
        body();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

ExceptionBridge::Description ExceptionBridge::describe(const std::exception_ptr& exception) {
    if (!exception) return {"unknown", std::nullopt};
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return {demangle(typeid(e).name()), std::string(e.what())};
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type ? demangle(type->name()) : "unknown", std::nullopt};
    }
}

} // namespace morvane
