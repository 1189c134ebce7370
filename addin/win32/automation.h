// Calling another program's objects through OLE Automation, by dispatch id.
//
// A call that fails throws `AutomationError`: a command cannot go on without its answer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace loomcast {

class AutomationError : public std::exception {
 public:
  const char* what() const noexcept override { return "An automation call failed"; }
};

/// Holds one reference to an object. Texts are in the system's code page on our side.
class AutomationObject {
 public:
  using Argument = std::variant<int32_t, float, std::string_view>;

  /// The running instance of the program with this ProgID, if there is one.
  [[nodiscard]] static std::optional<AutomationObject> AttachTo(const wchar_t* program);

  /// `Result` is an `AutomationObject`, `int32_t`, `float` or `std::string`.
  template <typename Result = AutomationObject>
  [[nodiscard]] Result Get(DISPID property) const {
    return Invoke<Result>(property, DISPATCH_PROPERTYGET, {});
  }
  void Put(DISPID property, Argument value) const {
    Invoke<void>(property, DISPATCH_PROPERTYPUT, {value});
  }
  template <typename Result = void>
  Result Call(DISPID method, std::initializer_list<Argument> arguments) const {
    return Invoke<Result>(method, DISPATCH_METHOD, arguments);
  }

 private:
  struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
  };

  /// Takes over the caller's reference.
  explicit AutomationObject(IDispatch* object) : object_(object) {}

  template <typename Result>
  Result Invoke(DISPID member, WORD kind, std::initializer_list<Argument> arguments) const;

  std::unique_ptr<IDispatch, Releaser> object_;
};

}  // namespace loomcast
