/*
 * Calls a running program through `IDispatch`, with plain C++ values on the outside and `VARIANT`s
 * inside. `AttachTo` gets the first object, and `Invoke` packs the arguments, makes the call and
 * converts the result, which may be a further object to call. Failing to attach gives nothing,
 * while a failed call throws `AutomationError`. `Variant` frees strings and references on every
 * way out.
 */
#include "addin/win32/automation.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace loomcast {
namespace {

void Check(HRESULT status) {
  if (FAILED(status)) throw AutomationError();
}

BSTR ToBstr(std::string_view text) {
  // The explicit size means that no terminator is counted. `SysAllocStringLen` adds its own.
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  // The caller owns the string. Empty text gives an empty string, not null.
  const BSTR wide = SysAllocStringLen(nullptr, length);
  if (!wide) throw AutomationError();
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide, length);
  return wide;
}

std::string FromBstr(BSTR wide) {
  // A null `BSTR` counts as length 0 and gives empty text. The string still belongs to the caller.
  const int length = static_cast<int>(SysStringLen(wide));
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string text(size, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, length, text.data(), size, nullptr, nullptr);
  return text;
}

/// Owns its value. It adds no field, so an array of these is an array of `VARIANT`s.
struct Variant : VARIANT {
  // Needed because `VariantClear` goes by the type field, which would otherwise be garbage.
  Variant() { VariantInit(this); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(this); }

  // The setters do not release an earlier value, so they are meant for a fresh `Variant`.
  void Set(int32_t number) {
    lVal = number;
    vt = VT_I4;
  }
  void Set(float number) {
    fltVal = number;
    vt = VT_R4;
  }
  void Set(std::string_view text) {
    // The type is set after the text, so if `ToBstr` throws, the destructor finds an empty value
    // and frees nothing.
    bstrVal = ToBstr(text);
    vt = VT_BSTR;
  }

  void Set(const AutomationObject::Argument& argument) {
    std::visit([this](auto content) { Set(content); }, argument);
  }

  VARIANT& As(VARTYPE type) {
    // Converts in place, so a `VT_R8` result asked for as a float becomes `VT_R4`. One that cannot
    // be converted throws.
    if (vt != type) Check(VariantChangeType(this, this, 0, type));
    return *this;
  }
};
// `Invoke` passes its vector's data as a plain array of `VARIANT`.
static_assert(sizeof(Variant) == sizeof(VARIANT));

}  // namespace

std::optional<AutomationObject> AutomationObject::AttachTo(const wchar_t* program) {
  CLSID id;
  IUnknown* running = nullptr;
  // `GetActiveObject` finds a program that is already running and does not start one.
  if (FAILED(CLSIDFromProgID(program, &id)) || FAILED(GetActiveObject(id, nullptr, &running))) {
    return std::nullopt;
  }
  // Gives back the first reference on both returns below; `QueryInterface` adds one of its own for
  // `object`.
  const std::unique_ptr<IUnknown, Releaser> owner(running);
  IDispatch* object = nullptr;
  if (FAILED(running->QueryInterface(IID_PPV_ARGS(&object)))) return std::nullopt;
  return AutomationObject(object);
}

template <typename Result>
Result AutomationObject::Invoke(DISPID member, WORD kind,
                                std::initializer_list<Argument> arguments) const {
  // Automation lists the last argument first, and wants the value of a put named as such.
  std::vector<Variant> values(arguments.size());
  // Filled from the back: arguments a, b, c are stored as c, b, a.
  for (auto value = values.rbegin(); const Argument& argument : arguments) (value++)->Set(argument);
  DISPID putName = DISPID_PROPERTYPUT;
  const bool isPut = kind == DISPATCH_PROPERTYPUT;
  DISPPARAMS parameters{values.data(), isPut ? &putName : nullptr, static_cast<UINT>(values.size()),
                        isPut ? 1U : 0U};

  Variant result;
  Check(object_->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters,
                        std::is_void_v<Result> ? nullptr : &result, nullptr, nullptr));

  if constexpr (std::is_same_v<Result, AutomationObject>) {
    if (!result.As(VT_DISPATCH).pdispVal) throw AutomationError();
    // Takes the reference out of `result`, whose destructor would otherwise release it.
    return AutomationObject(std::exchange(result.pdispVal, nullptr));
  } else if constexpr (std::is_same_v<Result, int32_t>) {
    return result.As(VT_I4).lVal;
  } else if constexpr (std::is_same_v<Result, float>) {
    return result.As(VT_R4).fltVal;
  } else if constexpr (std::is_same_v<Result, std::string>) {
    return FromBstr(result.As(VT_BSTR).bstrVal);
  }
}

using Arguments = std::initializer_list<AutomationObject::Argument>;
// The template's body is in this file alone, so other files can link only to the result types
// listed here. A new one needs its own branch above and a line here.
template void AutomationObject::Invoke(DISPID, WORD, Arguments) const;
template AutomationObject AutomationObject::Invoke(DISPID, WORD, Arguments) const;
template int32_t AutomationObject::Invoke(DISPID, WORD, Arguments) const;
template float AutomationObject::Invoke(DISPID, WORD, Arguments) const;
template std::string AutomationObject::Invoke(DISPID, WORD, Arguments) const;

}  // namespace loomcast
