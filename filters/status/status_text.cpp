#include "filters/status/status_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "engine/core/path.h"
#include "engine/core/text.h"
#include "platform/code_page.h"

namespace loomcast {
namespace {

constexpr std::string_view kEllipsis = "...";

/// The characters of `text`, each one or two bytes long, as byte offsets of their starts.
std::vector<size_t> CharacterStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1) {
    starts.push_back(i);
  }
  return starts;
}

std::string DoubleAmpersands(std::string_view text) {
  std::string doubled;
  for (const size_t start : CharacterStarts(text)) {
    const size_t length = IsLeadByte(text[start]) && start + 1 < text.size() ? 2 : 1;
    doubled.append(text.substr(start, length));
    if (length == 1 && text[start] == '&') doubled += '&';
  }
  return doubled;
}

std::string ShortenName(std::string_view name, const TextFits& fits) {
  std::string text(name);
  while (!fits(text)) {
    std::optional<std::string> trimmed = TrimTextEnd(text);
    if (!trimmed) break;
    text = std::move(*trimmed);
  }
  return text;
}

}  // namespace

std::optional<std::string> TrimTextEnd(std::string_view text) {
  const std::vector<size_t> starts = CharacterStarts(text);
  if (starts.size() < 8) return std::nullopt;
  return std::string(text.substr(0, starts[starts.size() - 6])) + std::string(kEllipsis);
}

std::string ShortenPathText(std::string_view path, const TextFits& fits) {
  if (fits(path)) return std::string(path);
  const size_t first = FindFirstOf(path, "\\");
  if (first == std::string_view::npos) return ShortenName(path, fits);

  const std::string_view head = path.substr(0, first + 1);
  std::string_view rest = path.substr(first + 1);
  while (true) {
    const std::string text = std::string(head) + std::string(kEllipsis) + "\\" + std::string(rest);
    if (fits(text)) return text;
    const size_t next = FindFirstOf(rest, "\\");
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return ShortenName(rest, fits);
}

std::string ComposeItemText(std::string_view prefix, std::string_view name, std::string_view suffix,
                            const TextFits& fits) {
  const std::string lower = ToLower(name);
  std::string whole = std::string(prefix) + lower + std::string(suffix);
  if (!fits(whole)) {
    std::string_view kept = suffix;
    if (!fits(std::string(prefix) + std::string(suffix))) kept = {};
    const std::string shortened = ShortenPathText(lower, [&](std::string_view text) {
      return fits(std::string(prefix) + std::string(text) + std::string(kept));
    });
    whole = std::string(prefix) + shortened + std::string(kept);
  }
  return DoubleAmpersands(whole);
}

std::string FilterFormatCode(std::string_view filterPath) {
  std::string_view name = FileNameOf(filterPath);
  const size_t colon = FindLastOf(name, ":");
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  if (name.size() < 6) return {};
  return ToUpper(name.substr(2, 3));
}

namespace {

/// The widest field, and the longest precision, that a module's format may ask for.
constexpr int kWidestField = 1024;

/// One conversion of a module's format string as written: "%-08.3lx" and the like.
struct ModuleConversion {
  std::string_view flags;
  bool leftAligned = false;  ///< The '-' flag, or a width word below 0.
  int width = 0;
  bool widthFromWord = false;
  std::optional<int> precision;
  bool precisionFromWord = false;
  char letter = 0;

  bool Has(char flag) const { return flags.find(flag) != std::string_view::npos; }
};

/// The argument words that a conversion letter takes, besides those of a '*'.
size_t WordsOf(char letter) {
  if (std::string_view("diouxXcCpnsS").find(letter) != std::string_view::npos) return 1;
  if (std::string_view("eEfFgGaA").find(letter) != std::string_view::npos) return kWordsPerDouble;
  return 0;
}

/// A width or precision written as digits, capped.
int TakeFieldNumber(std::string_view format, size_t& j) {
  int value = 0;
  while (j < format.size() && IsDigit(format[j])) {
    value = std::min(value * 10 + (format[j] - '0'), kWidestField);
    ++j;
  }
  return value;
}

/// Walks a module's format string: `text` for each plain character (and the '%' of "%%"), then
/// `conversion` for each conversion. A conversion whose letter no formatter knows is dropped
/// with its argument-less spec; one cut off by the string's end ends it.
template <typename Text, typename Conversion>
void WalkModuleFormat(std::string_view format, Text&& text, Conversion&& conversion) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text(format[i]);
      continue;
    }
    ModuleConversion c;
    size_t j = i + 1;
    const size_t flagsFrom = j;
    while (j < format.size() &&
           std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
      ++j;
    }
    c.flags = format.substr(flagsFrom, j - flagsFrom);
    c.leftAligned = c.Has('-');
    if (j < format.size() && format[j] == '*') {
      c.widthFromWord = true;
      ++j;
    } else {
      c.width = TakeFieldNumber(format, j);
    }
    if (j < format.size() && format[j] == '.') {
      ++j;
      if (j < format.size() && format[j] == '*') {
        c.precisionFromWord = true;
        ++j;
      } else {
        c.precision = TakeFieldNumber(format, j);
      }
    }
    while (j < format.size() && std::string_view("hlL").find(format[j]) != std::string_view::npos) {
      ++j;
    }
    if (j == format.size()) break;
    i = j;
    c.letter = format[j];
    if (c.letter == '%') {
      text('%');
    } else if (WordsOf(c.letter) > 0) {
      conversion(c);
    }
  }
}

std::string Digits(uint64_t value, int base, bool upper) {
  char buffer[24];
  const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value, base).ptr;
  std::string digits(std::begin(buffer), end);
  if (upper) digits = ToUpper(digits);
  return digits;
}

/// An integer's digits with at least `precision` of them; none for 0 at precision 0.
std::string IntegerDigits(uint64_t value, int base, bool upper, std::optional<int> precision) {
  if (precision == 0 && value == 0) return {};
  std::string digits = Digits(value, base, upper);
  const int wanted = precision.value_or(1);
  if (std::ssize(digits) < wanted) {
    digits.insert(0, static_cast<size_t>(wanted) - digits.size(), '0');
  }
  return digits;
}

std::string RealDigits(double value, char letter, std::optional<int> precision) {
  const bool upper = letter >= 'A' && letter <= 'Z';
  const char lower = static_cast<char>(upper ? letter - 'A' + 'a' : letter);
  const std::chars_format form = lower == 'e'   ? std::chars_format::scientific
                                 : lower == 'f' ? std::chars_format::fixed
                                 : lower == 'g' ? std::chars_format::general
                                                : std::chars_format::hex;
  std::string digits(kWidestField + 400, '\0');
  const auto result =
      lower == 'a' && !precision
          ? std::to_chars(digits.data(), digits.data() + digits.size(), std::abs(value), form)
          : std::to_chars(digits.data(), digits.data() + digits.size(), std::abs(value), form,
                          precision.value_or(6));
  if (result.ec != std::errc()) return {};
  digits.resize(static_cast<size_t>(result.ptr - digits.data()));
  if (lower == 'a' && std::isfinite(value)) digits.insert(0, "0x");
  return upper ? ToUpper(digits) : digits;
}

/// `lead` (a sign, or the 0x of a number in hexadecimal) and `body` in the conversion's field:
/// spaces before them, or after them when left-aligned, or zeros between the two where `zeros`
/// allows them.
std::string Justify(std::string_view lead, std::string_view body, const ModuleConversion& c,
                    bool zeros) {
  std::string text(lead);
  const size_t length = lead.size() + body.size();
  const size_t width = static_cast<size_t>(c.width);
  if (length < width && zeros && c.Has('0') && !c.leftAligned) text.append(width - length, '0');
  text.append(body);
  if (text.size() < width) text.insert(c.leftAligned ? text.size() : 0, width - text.size(), ' ');
  return text;
}

/// The sign a signed number shows: '-', or what the '+' and ' ' flags ask for.
std::string_view SignOf(bool negative, const ModuleConversion& c) {
  if (negative) return "-";
  if (c.Has('+')) return "+";
  if (c.Has(' ')) return " ";
  return {};
}

/// At most `precision` characters of `text`, never half of a two-byte one.
std::string_view CutText(std::string_view text, std::optional<int> precision) {
  if (!precision) return text;
  const std::vector<size_t> starts = CharacterStarts(text);
  const auto keep = static_cast<size_t>(*precision);
  return keep < starts.size() ? text.substr(0, starts[keep]) : text;
}

int64_t NumberOf(const TextArgument& argument) {
  const int64_t* value = std::get_if<int64_t>(&argument);
  return value ? *value : 0;
}

/// The double that fills `words`, the low word first.
double DoubleOf(std::span<const TextArgument> words) {
  constexpr int kWordBits = 64 / static_cast<int>(kWordsPerDouble);
  constexpr uint64_t kWordMask = kWordBits == 64 ? ~uint64_t{0} : (uint64_t{1} << kWordBits) - 1;
  uint64_t bits = 0;
  for (size_t k = 0; k < kWordsPerDouble; ++k) {
    bits |= (static_cast<uint64_t>(NumberOf(words[k])) & kWordMask) << (kWordBits * k);
  }
  return std::bit_cast<double>(bits);
}

/// The text of conversion `c`, whose width and precision are known, from the words it takes.
std::string ConvertWords(ModuleConversion c, std::span<const TextArgument> words) {
  const auto* string = std::get_if<std::string_view>(&words.front());
  switch (c.letter) {
    case 'n':  // A count to write through the module's word: the word is not trusted.
    case 'S':  // A wide text: not read.
      return {};
    case 's':
      if (string) return Justify({}, CutText(*string, c.precision), c, false);
      c.letter = 'd';
      break;
    default:
      break;
  }
  if (string) return Justify({}, *string, c, false);

  const int64_t value = NumberOf(words.front());
  const auto word = static_cast<uint32_t>(value);
  // An integer with a precision pads with spaces: its precision gives its zeros.
  const bool zeroPads = c.precision == std::nullopt;
  switch (c.letter) {
    case 'd':
    case 'i': {
      const int64_t signedWord = static_cast<int32_t>(word);
      return Justify(
          SignOf(signedWord < 0, c),
          IntegerDigits(static_cast<uint64_t>(std::abs(signedWord)), 10, false, c.precision), c,
          zeroPads);
    }
    case 'u':
      return Justify({}, IntegerDigits(word, 10, false, c.precision), c, zeroPads);
    case 'o': {
      std::string digits = IntegerDigits(word, 8, false, c.precision);
      if (c.Has('#') && (digits.empty() || digits.front() != '0')) digits.insert(0, "0");
      return Justify({}, digits, c, zeroPads);
    }
    case 'x':
    case 'X': {
      const bool upper = c.letter == 'X';
      const std::string_view prefix = c.Has('#') && word != 0 ? (upper ? "0X" : "0x") : "";
      return Justify(prefix, IntegerDigits(word, 16, upper, c.precision), c, zeroPads);
    }
    case 'c':
    case 'C': {
      const auto character = static_cast<char>(word);
      return Justify({}, character ? std::string_view(&character, 1) : "", c, false);
    }
    case 'p':
      // An address as this build writes addresses: all of its hexadecimal digits.
      return Justify({},
                     IntegerDigits(static_cast<uintptr_t>(value), 16, true,
                                   static_cast<int>(2 * sizeof(uintptr_t))),
                     c, false);
    default: {
      const double real = DoubleOf(words);
      return Justify(SignOf(std::signbit(real), c), RealDigits(real, c.letter, c.precision), c,
                     std::isfinite(real));
    }
  }
}

}  // namespace

std::string ModuleTextConversions(std::string_view format) {
  std::string words;
  WalkModuleFormat(
      format, [](char) {},
      [&](const ModuleConversion& c) {
        if (c.widthFromWord) words += '*';
        if (c.precisionFromWord) words += '*';
        words.append(WordsOf(c.letter), c.letter);
      });
  return words;
}

std::string FormatModuleText(std::string_view format, std::span<const TextArgument> arguments) {
  std::string text;
  std::span<const TextArgument> left = arguments;
  WalkModuleFormat(
      format, [&](char c) { text += c; },
      [&](ModuleConversion c) {
        // With fewer words left than the conversion takes it prints nothing, and ends the words.
        const size_t words =
            (c.widthFromWord ? 1 : 0) + (c.precisionFromWord ? 1 : 0) + WordsOf(c.letter);
        if (left.size() < words) {
          left = {};
          return;
        }
        const auto takeNumber = [&left] {
          const auto value = static_cast<int32_t>(NumberOf(left.front()));
          left = left.subspan(1);
          return int64_t{value};
        };
        if (c.widthFromWord) {
          const int64_t width = takeNumber();
          c.leftAligned = c.leftAligned || width < 0;
          c.width = static_cast<int>(std::min<int64_t>(std::abs(width), kWidestField));
        }
        if (c.precisionFromWord) {
          const int64_t precision = takeNumber();
          c.precision = precision < 0
                            ? std::nullopt
                            : std::optional<int>(std::min<int64_t>(precision, kWidestField));
        }
        text += ConvertWords(c, left.first(WordsOf(c.letter)));
        left = left.subspan(WordsOf(c.letter));
      });
  return text;
}

}  // namespace loomcast
