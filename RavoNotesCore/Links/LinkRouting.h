#pragma once
// What a clicked link that is neither a wiki link nor a tag may do.
//
// Only web pages with a host and e-mail addresses leave the application; a
// Bear open-note link is validated strictly and rebuilt from its id and
// header, so nothing but those two values reaches the fallback URL. Every
// other scheme (javascript:, file:, data:, the application's own, custom
// ones) is ignored, whatever its case. Pure; safe on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ravo {

namespace URLAction {
// Hand the URL to the desktop. The text is a plain ASCII URL: characters a
// URL cannot hold unescaped were percent-encoded, an international host name
// was converted to its ASCII form, and the scheme is in lower case.
struct OpenExternally {
  std::string url;
  friend bool operator==(const OpenExternally&, const OpenExternally&) = default;
};
// Open the imported note with that Bear id (and heading); failing that, hand
// `fallbackURL` (the canonical open-note URL of the two) to the desktop.
struct OpenBearNote {
  std::string bearId;
  std::optional<std::string> header;
  std::string fallbackURL;
  friend bool operator==(const OpenBearNote&, const OpenBearNote&) = default;
};
struct Ignore {
  friend bool operator==(const Ignore&, const Ignore&) = default;
};
}  // namespace URLAction

using LinkAction = std::variant<URLAction::OpenExternally, URLAction::OpenBearNote, URLAction::Ignore>;

namespace LinkRouting {
// The action for a link's text (UTF-8; invalid UTF-8 is ignored). Never fails.
[[nodiscard]] LinkAction action(std::string_view linkText);
}  // namespace LinkRouting

}  // namespace ravo
