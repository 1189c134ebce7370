/*
 * Answers automation calls on a `Presentation` through objects that are each a table of `Member`s.
 * `Object::Invoke` finds the member, checks the call's form, records it in `calls`, and runs the
 * member's action. The actions read or change slides through a `Range`, or create the next object
 * on the path from Application to Tags or SoundEffect. Each object refers to the same
 * `Presentation`, which must therefore outlive every reference that a client holds. Errors travel
 * inside as exceptions and leave `Invoke` as status codes.
 */
#include "tools/host/win32/presentation.h"

#include <algorithm>
#include <functional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <variant>

#include "tools/host/win32/utf8.h"

namespace loomcast::host {
namespace {

// The plumbing: an automation object that is a table of members.

using Value = std::variant<std::monostate, int32_t, float, std::string, IDispatch*>;
using Arguments = std::span<const Value>;

/// Its action refuses a call by throwing.
struct Member {
  DISPID id;
  // A DISPATCH_ flag. A property that can be read and written has two members with one id and
  // different kinds.
  WORD kind;
  const char* name;
  // The new value of a property counts, so a setter has 1.
  size_t argumentCount;
  std::function<Value(Arguments)> action;
};

// A type not listed here becomes an empty value. The action's `std::get` then throws, and the call
// is refused.
Value FromVariant(const VARIANT& variant) {
  if (variant.vt == VT_I4) return static_cast<int32_t>(variant.lVal);
  if (variant.vt == VT_R4) return variant.fltVal;
  if (variant.vt == VT_BSTR) return ToUtf8({variant.bstrVal, SysStringLen(variant.bstrVal)});
  return {};
}

VARIANT ToVariant(const Value& value) {
  VARIANT variant{};
  if (const auto* integer = std::get_if<int32_t>(&value)) {
    variant.vt = VT_I4;
    variant.lVal = *integer;
  } else if (const auto* real = std::get_if<float>(&value)) {
    variant.vt = VT_R4;
    variant.fltVal = *real;
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    variant.vt = VT_BSTR;
    // In COM a null BSTR stands for the empty string.
    variant.bstrVal = text->empty() ? nullptr : SysAllocString(ToUtf16(*text).c_str());
  } else if (const auto* object = std::get_if<IDispatch*>(&value)) {
    // No reference is added: the one that the new object was created with passes to whoever
    // receives the variant.
    variant.vt = VT_DISPATCH;
    variant.pdispVal = *object;
  }
  return variant;
}

// Gives "Tags.Add(A, B)" for a method, "SoundEffect.Type = 0" for a setter and "Slides.Count" for
// a getter, which has no arguments and so never prints the separator.
std::string DescribeCall(const char* object, const Member& member, Arguments arguments) {
  std::ostringstream text;
  text << object << '.' << member.name;
  const char* separator = member.kind == DISPATCH_METHOD ? "(" : " = ";
  for (const Value& argument : arguments) {
    text << std::exchange(separator, ", ");
    std::visit(
        [&](const auto& value) {
          // An empty value cannot be streamed, and adds nothing to the text.
          if constexpr (requires { text << value; }) text << value;
        },
        argument);
  }
  if (member.kind == DISPATCH_METHOD) text << ')';
  return text.str();
}

// A COM object that deletes itself with its last reference, so it must be created with `new`.
// Every reference is counted twice: here for its lifetime, and in `Presentation::references` for
// the total over all objects.
class Object final : public IDispatch {
 public:
  /// The caller holds the first reference.
  Object(Presentation& presentation, const char* name, std::vector<Member> members)
      : presentation_(presentation), name_(name), members_(std::move(members)) {
    AddRef();
  }

  STDMETHODIMP QueryInterface(REFIID id, void** result) override {
    *result = id == IID_IUnknown || id == IID_IDispatch ? this : nullptr;
    if (!*result) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    ++presentation_.references;
    return ++references_;
  }
  STDMETHODIMP_(ULONG) Release() override {
    --presentation_.references;
    // Kept in a local, because `references_` is gone after the deletion.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // No type information or name lookup is offered, so a client has to know the ids beforehand.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* parameters, VARIANT* result,
                      EXCEPINFO*, UINT*) override try {
    // The id alone is not enough, as a getter and a setter can share it. `kind` is a set of flags,
    // so a caller may ask for a method or a getter at once.
    const auto member = std::ranges::find_if(
        members_, [=](const Member& each) { return each.id == id && (each.kind & kind); });
    if (member == members_.end()) return DISP_E_MEMBERNOTFOUND;
    if (parameters->cArgs != member->argumentCount) return DISP_E_BADPARAMCOUNT;
    // Automation marks the new value of a property by naming it DISPID_PROPERTYPUT. A setter must
    // be called that way, and nothing else may be.
    const bool namesValue =
        parameters->cNamedArgs == 1 && parameters->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (namesValue != (member->kind == DISPATCH_PROPERTYPUT)) return DISP_E_PARAMNOTFOUND;

    std::vector<Value> arguments;
    // Automation passes arguments last to first. `Add(name, value)` arrives as value, name, and
    // this loop restores the order.
    for (UINT i = parameters->cArgs; i-- > 0;)
      arguments.push_back(FromVariant(parameters->rgvarg[i]));
    presentation_.calls.push_back(DescribeCall(name_, *member, arguments));
    // The call is already recorded, so its index is the size less one. It fails before its action
    // runs, and leaves the slides as they were. Calls refused by the checks above are not recorded
    // and do not shift the index.
    if (presentation_.failingCall == presentation_.calls.size() - 1) return E_FAIL;

    VARIANT answer = ToVariant(member->action(arguments));
    // A caller that wants no result still must not leak one: clearing frees a string or releases
    // an object.
    if (!result) return VariantClear(&answer);
    *result = answer;
    return S_OK;
  } catch (const std::exception&) {
    // Also catches what `std::get` throws for an argument of the wrong type and `at` for a slide
    // that does not exist.
    return E_INVALIDARG;
  }

 private:
  Presentation& presentation_;
  const char* name_;
  std::vector<Member> members_;
  ULONG references_ = 0;
};

Member Getter(DISPID id, const char* name, std::function<Value()> get) {
  return {id, DISPATCH_PROPERTYGET, name, 0, [=](Arguments) { return get(); }};
}

// The object model. A single slide is a range of one.

struct Range {
  Presentation& presentation;
  // Held by value: a range keeps its slides even when the selection changes later.
  std::vector<size_t> indices;

  /// What `read` says of every slide, or `mixed`.
  template <typename T>
  T Common(auto read, T mixed) const {
    // There must be at least one index, which `NewRange` checks. With AdvanceOnClick at -1 and 0
    // on two slides the answer is `mixed`; with -1 on both it is -1.
    const T first = std::invoke(read, presentation.slides.at(indices.at(0)));
    const auto agrees = [&](size_t i) {
      return std::invoke(read, presentation.slides.at(i)) == first;
    };
    return std::ranges::all_of(indices, agrees) ? first : mixed;
  }

  Value ForEach(auto change) const {
    for (const size_t i : indices) change(presentation.slides.at(i));
    return {};
  }

  template <typename T>
  Member Get(DISPID id, const char* name, T Slide::*field) const {
    // Copies the whole range, because the member lives on in an `Object` after this `Range` is
    // gone. For a float field `kMixed` becomes -2.0.
    return Getter(id, name, [=, *this] { return Common<T>(field, kMixed); });
  }

  template <typename T>
  Member Put(DISPID id, const char* name, T Slide::*field) const {
    return {id, DISPATCH_PROPERTYPUT, name, 1, [=, *this](Arguments arguments) {
              // The type must match exactly: an integer given for a float field is refused, not
              // converted.
              return ForEach([&](Slide& slide) { slide.*field = std::get<T>(arguments[0]); });
            }};
  }

  Member PutTruth(DISPID id, const char* name, int32_t Slide::*field) const {
    return {id, DISPATCH_PROPERTYPUT, name, 1, [=, *this](Arguments arguments) {
              const int32_t truth = std::get<int32_t>(arguments[0]);
              if (truth == kMixed) throw std::invalid_argument("mixed is only an answer");
              // Any other nonzero number is stored as `kTrue`, so 1 becomes -1.
              return ForEach([&](Slide& slide) { slide.*field = truth ? kTrue : 0; });
            }};
  }
};

IDispatch* NewTags(const Range& range) {
  const auto item = [=](Arguments arguments) {
    const auto read = [&](const Slide& slide) {
      const auto tag = slide.tags.find(std::get<std::string>(arguments[0]));
      return tag == slide.tags.end() ? "" : tag->second;
    };
    return range.Common<std::string>(read, "");
  };
  // Replaces the value of a tag that exists and creates one that does not, on each slide of the
  // range.
  const auto add = [=](Arguments arguments) {
    return range.ForEach([&](Slide& slide) {
      slide.tags[std::get<std::string>(arguments[0])] = std::get<std::string>(arguments[1]);
    });
  };
  return new Object(
      range.presentation, "Tags",
      {{0, DISPATCH_METHOD, "Item", 1, item}, {2003, DISPATCH_METHOD, "Add", 2, add}});
}

// Name can only be set; asking for it finds no member.
IDispatch* NewSoundEffect(const Range& range) {
  return new Object(
      range.presentation, "SoundEffect",
      {range.Put(2003, "Name", &Slide::soundName), range.Get(2004, "Type", &Slide::soundType),
       range.Put(2004, "Type", &Slide::soundType)});
}

IDispatch* NewTransition(const Range& range) {
  return new Object(range.presentation, "SlideShowTransition",
                    {range.Get(2003, "AdvanceOnClick", &Slide::advanceOnClick),
                     range.PutTruth(2003, "AdvanceOnClick", &Slide::advanceOnClick),
                     range.Get(2004, "AdvanceOnTime", &Slide::advanceOnTime),
                     range.PutTruth(2004, "AdvanceOnTime", &Slide::advanceOnTime),
                     range.Get(2005, "AdvanceTime", &Slide::advanceTime),
                     range.Put(2005, "AdvanceTime", &Slide::advanceTime),
                     range.Put(2006, "EntryEffect", &Slide::entryEffect),
                     Getter(2009, "SoundEffect", [=] { return NewSoundEffect(range); })});
}

IDispatch* NewRange(const char* name, const Range& range) {
  // Thrown while the SlideRange getter runs, so the client sees that call fail.
  if (range.indices.empty()) throw std::invalid_argument("no slide is selected");
  return new Object(range.presentation, name,
                    {Getter(2005, "SlideShowTransition", [=] { return NewTransition(range); }),
                     Getter(2017, "Tags", [=] { return NewTags(range); })});
}

IDispatch* NewSlides(Presentation& presentation) {
  // The lambdas outlive this function, but `presentation` is itself a reference, so they reach the
  // caller's object.
  const auto count = [&] { return static_cast<int32_t>(presentation.slides.size()); };
  const auto item = [&](Arguments arguments) {
    const size_t number = std::get<int32_t>(arguments[0]);
    // Clients count slides from 1, so `Item(2)` is a range of index 1.
    return NewRange("Slide", {presentation, {number - 1}});
  };
  return new Object(presentation, "Slides",
                    {Getter(11, "Count", count), {0, DISPATCH_METHOD, "Item", 1, item}});
}

IDispatch* NewApplication(Presentation& presentation) {
  // Reads the selection at each call, not when the application is created.
  const auto range = [&] { return NewRange("SlideRange", {presentation, presentation.selection}); };
  // `range` is a local, so it is captured by copy; a reference to it would dangle once this
  // function returns. The same holds for `selection` below.
  const auto selection = [&, range] {
    return new Object(presentation, "Selection", {Getter(2008, "SlideRange", range)});
  };
  const auto window = [&, selection] {
    return new Object(presentation, "DocumentWindow", {Getter(2003, "Selection", selection)});
  };
  const auto document = [&] {
    return new Object(presentation, "Presentation",
                      {Getter(2011, "Slides", [&] { return NewSlides(presentation); })});
  };
  return new Object(
      presentation, "Application",
      {Getter(2004, "ActiveWindow", window), Getter(2005, "ActivePresentation", document)});
}

/// Makes up a class id, and registers it, unless the name has one already.
CLSID ApplicationClass() {
  CLSID id;
  if (SUCCEEDED(CLSIDFromProgID(L"PowerPoint.Application", &id))) return id;
  CoCreateGuid(&id);
  // A class id in braces takes 38 characters, and the terminating null makes 39.
  wchar_t text[39];
  StringFromGUID2(id, text, std::size(text));
  RegSetKeyValueW(HKEY_CLASSES_ROOT, L"PowerPoint.Application\\CLSID", nullptr, REG_SZ, text,
                  sizeof text);
  return id;
}

}  // namespace

RunningApplication::RunningApplication(Presentation& presentation) {
  // Like PowerPoint's, this thread stays an OLE thread to the end.
  [[maybe_unused]] static const HRESULT started = OleInitialize(nullptr);
  IDispatch* application = NewApplication(presentation);
  const HRESULT status =
      RegisterActiveObject(application, ApplicationClass(), ACTIVEOBJECT_STRONG, &registration_);
  // The strong registration holds its own reference, so the first one is dropped here. Doing so
  // before the check also frees the application when registration fails.
  application->Release();
  if (FAILED(status)) throw std::runtime_error("cannot enter the running-object table");
}

// Drops only the table's reference; objects that a client still holds live on.
RunningApplication::~RunningApplication() { RevokeActiveObject(registration_, nullptr); }

}  // namespace loomcast::host
