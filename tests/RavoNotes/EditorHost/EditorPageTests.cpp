// The real editor page in a real web view, driven through the bridge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "EditorPageHarness.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "TestSupport/LogCapture.h"

namespace ravo::testing {
namespace {

using Command = EditorCommandName;

HostToEditorMessage message(HostToEditorMessage::Payload payload) {
  return HostToEditorMessage{std::move(payload)};
}

std::map<std::string, CommandArgument> replaceArgs(std::int64_t from, std::int64_t to, const std::string& text) {
  return {{"from", CommandArgument{from}}, {"to", CommandArgument{to}}, {"text", CommandArgument{text}}};
}

// A position of `text` (UTF-16) that does not split a surrogate pair.
std::size_t boundary(const std::u16string& text, std::size_t at) {
  if (at > 0 && at < text.size() && text[at] >= 0xDC00 && text[at] <= 0xDFFF) --at;
  return at;
}

TEST(EditorPage, RandomEditScriptsReplayedOnTheHostGiveThePageTextByteForByte) {
  EditorPageHarness page;
  std::string big;
  while (big.size() < 1024 * 1024) big += "# Heading 😀\r\nSome text with #tags and [[links]] 𝄞 é\r\n- [ ] todo\n";
  struct Case {
    std::string name;
    std::string text;
    int edits;
  };
  const Case cases[] = {
      {"empty", "", 60},
      {"astral and combining", "A😀b\u0301𝄞c\n👩‍👩‍👧 end", 60},
      {"crlf", "one\r\ntwo\r\n\r\nthree\r", 60},
      {"one megabyte", big, 25},
  };
  const std::vector<std::string> pieces = {"", "a", "é", "😀", "\r\n", "\n", "𝄞x", "\r", "line\nnext", "#tag "};
  std::mt19937 random(20261218);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.load("note-" + c.name, c.text);
    std::u16string model = unicode::toUtf16(c.text);
    for (int i = 0; i < c.edits; ++i) {
      std::size_t a = boundary(model, random() % (model.size() + 1));
      std::size_t b = boundary(model, std::min(model.size(), a + random() % 8));
      std::string insert = pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
      // Posted without waiting, so edits pile up behind the change in flight.
      page.post(message(HostMessage::ApplyCommand{
          Command::replaceRange, replaceArgs(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), insert)}));
      model.replace(a, b - a, unicode::toUtf16(insert));
    }
    const std::string expected = unicode::fromUtf16(model);
    const std::string checksum = page.pageChecksum();
    EXPECT_EQ(page.hostText, expected);
    EXPECT_EQ(checksum, crypto::sha256Hex(expected));
    EXPECT_TRUE(page.applyFailures.empty());
    EXPECT_TRUE(page.recoveryTexts.empty());
  }
  // Every change was based on the revision the host had acknowledged before it.
  std::int64_t last = 0;
  for (const auto& changes : page.received<EditorMessage::Changes>()) {
    if (changes.baseRevision != 1) {
      EXPECT_EQ(changes.baseRevision, last + 1);
    }
    last = changes.baseRevision;
  }
}

TEST(EditorPage, NeedsFullTextSendsTheTextAsRecoveryBeforeTheReloadReplacesIt) {
  EditorPageHarness page;
  page.load("n1", "Start\n");
  page.refuseNextChange = ChangesReply::needsFullText(1);
  page.command(Command::replaceRange, replaceArgs(6, 6, "typed 😀"));
  ASSERT_TRUE(page.waitFor([&] { return !page.recoveryTexts.empty(); }));
  EXPECT_EQ(page.recoveryTexts.back(), "Start\ntyped 😀");
  // The host reloads; the page takes the stored text.
  page.load("n1", "Stored\n", 2);
  EXPECT_EQ(page.pageChecksum(), crypto::sha256Hex("Stored\n"));
  EXPECT_EQ(page.recoveryTexts.size(), 1u);
}

TEST(EditorPage, AReloadOverTextTheHostRefusesIsBlockedAndTheTextKept) {
  EditorPageHarness page;
  page.load("n1", "Start\n");
  page.refuseNextChange = ChangesReply::needsFullText(1);
  page.refuseRecovery = ChangesReply::needsFullText(1);
  page.command(Command::replaceRange, replaceArgs(0, 0, "Unsaved "));
  ASSERT_TRUE(page.waitFor([&] { return !page.recoveryTexts.empty(); }));

  std::optional<std::string> failure =
      page.send(HostToEditorMessage{HostMessage::LoadNote{"n1", "Other text", 5, false}});
  EXPECT_TRUE(failure.has_value());
  ASSERT_TRUE(page.waitFor([&] { return !page.received<EditorMessage::Error>().empty(); }));
  EXPECT_EQ(page.received<EditorMessage::Error>().back().message.rfind("Reload blocked:", 0), 0u);
  EXPECT_EQ(page.pageChecksum(), crypto::sha256Hex("Unsaved Start\n"));
  EXPECT_EQ(page.recoveryTexts.size(), 2u);  // tried again before refusing the reload
}

TEST(EditorPage, EveryHostMessageTakesEffect) {
  EditorPageHarness page;
  page.load("n1", "# Title\nSome #work text\n## Part\nhttps://example.com/page\n");

  SCOPED_TRACE("applyExternalChange moves the text and the revision");
  const auto rest = static_cast<std::int64_t>(page.hostText.size()) - 8;
  ASSERT_FALSE(page.send(message(
      HostMessage::ApplyExternalChange{"n1", 7,
                                       ChangeSet({ChangeSet::Section::retain(8), ChangeSet::Section::replace(0, "New "),
                                                  ChangeSet::Section::retain(rest)})})));
  page.hostText = "# Title\nNew Some #work text\n## Part\nhttps://example.com/page\n";
  page.revision = 7;
  EXPECT_EQ(page.pageChecksum(), crypto::sha256Hex(page.hostText));

  SCOPED_TRACE("setRevision: the next change is based on it");
  ASSERT_FALSE(page.send(message(HostMessage::SetRevision{"n1", 41})));
  page.revision = 41;
  page.command(Command::bold, {});
  page.waitUntilSettled();
  ASSERT_FALSE(page.received<EditorMessage::Changes>().empty());
  EXPECT_EQ(page.received<EditorMessage::Changes>().back().baseRevision, 41);
  EXPECT_EQ(page.hostText.substr(0, 4), "****");

  SCOPED_TRACE("searchHighlight marks the terms");
  ASSERT_FALSE(page.send(message(HostMessage::SearchHighlight{"n1", "part", {"part"}})));
  EXPECT_EQ(page.evaluate("document.querySelectorAll('.qd-search-match').length"), 1);

  SCOPED_TRACE("tagIcons put the icon before the tag");
  ASSERT_FALSE(page.send(message(HostMessage::TagIcons{{{"work", "star.fill"}}})));
  EXPECT_EQ(page.evaluate("document.querySelector('img.qd-tag-icon').getAttribute('src')"),
            "quendrel-asset://tagcon/v2/star.fill.png");

  SCOPED_TRACE("setSettings: theme, quoted fonts, appearance");
  EditorSettings settings;
  settings.theme = TokenMap{{"--qd-color-text", "#112233"}};
  EditorTypography typography;
  typography.fontText = "Serif Face";
  typography.fontSize = 19;
  settings.typography = typography;
  settings.appearance = EditorAppearance::dark;
  settings.linkPreviews = true;
  ASSERT_FALSE(page.send(message(HostMessage::SetSettings{settings})));
  EXPECT_EQ(page.evaluate("getComputedStyle(document.documentElement).getPropertyValue('--qd-color-text').trim()"),
            "#112233");
  EXPECT_EQ(page.evaluate("document.documentElement.style.getPropertyValue('--qd-font-text')"), "\"Serif Face\"");
  EXPECT_EQ(page.evaluate("document.documentElement.style.colorScheme"), "dark");
  // The page takes colours only, whatever reaches it.
  page.evaluate(
      "window.__quendrel.receive({type: 'setSettings', theme: {'--qd-color-bg': 'url(https://example.com/x.png)', "
      "'--qd-color-text': '#abcdef'}}), true");
  EXPECT_TRUE(page.waitFor([&] {
    return page.evaluate("document.documentElement.style.getPropertyValue('--qd-color-text')") == "#abcdef";
  }));
  EXPECT_EQ(page.evaluate("document.documentElement.style.getPropertyValue('--qd-color-bg')"), "");

  SCOPED_TRACE("linkPreview answers the page's request with a card");
  ASSERT_TRUE(page.waitFor([&] { return !page.received<LinkPreviewRequest>().empty(); }));
  const LinkPreviewRequest request = page.received<LinkPreviewRequest>().front();
  EXPECT_EQ(request.url, "https://example.com/page");
  LinkPreviewReply reply;
  reply.requestId = request.requestId;
  reply.url = request.url;
  reply.title = "Example page";
  ASSERT_FALSE(page.send(message(HostMessage::LinkPreview{reply})));
  EXPECT_EQ(page.evaluate("document.querySelector('.qd-link-card-title').textContent"), "Example page");

  SCOPED_TRACE("selectRange and scrollToHeading move the caret");
  ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"n1", 2, 5})));
  ASSERT_TRUE(page.waitFor([&] {
    auto selections = page.received<EditorMessage::SelectionChanged>();
    return !selections.empty() && selections.back().anchor == 2 && selections.back().head == 5;
  }));
  // The bold marks made the title plain text: "## Part" is the first heading.
  const auto part = static_cast<std::int64_t>(unicode::utf16Offset(page.hostText, page.hostText.find("## Part")));
  ASSERT_FALSE(page.send(message(HostMessage::ScrollToHeading{"n1", 0})));
  ASSERT_TRUE(page.waitFor([&] {
    auto headings = page.received<EditorMessage::CurrentHeading>();
    return !headings.empty() && headings.back().index == 0;
  }));
  EXPECT_EQ(page.received<EditorMessage::SelectionChanged>().back().anchor, part);

  SCOPED_TRACE("focus");
  ASSERT_FALSE(page.send(message(HostMessage::Focus{})));
  EXPECT_EQ(page.evaluate("document.activeElement.classList.contains('cm-content')"), true);

  SCOPED_TRACE("freezeForClose answers with the text's digest and stops edits; unfreeze lifts it");
  ASSERT_FALSE(page.send(message(HostMessage::FreezeForClose{"freeze-1", "n1"})));
  ASSERT_TRUE(page.waitFor([&] { return !page.received<FrozenForClose>().empty(); }));
  FrozenForClose frozen = page.received<FrozenForClose>().back();
  EXPECT_TRUE(frozen.ok);
  EXPECT_EQ(frozen.sha256, crypto::sha256Hex(page.hostText));
  EXPECT_TRUE(frozen.editedSinceLoad);
  const std::string beforeFrozenEdit = page.hostText;
  page.command(Command::insertText, {{"text", CommandArgument{std::string("ignored")}}});
  page.waitUntilSettled();
  EXPECT_EQ(page.hostText, beforeFrozenEdit);
  ASSERT_FALSE(page.send(message(HostMessage::Unfreeze{"freeze-1", "n1"})));
  page.command(Command::insertText, {{"text", CommandArgument{std::string("taken")}}});
  page.waitUntilSettled();
  EXPECT_NE(page.hostText.find("taken"), std::string::npos);

  SCOPED_TRACE("completionResults fill the list the page asked for");
  page.load("n1", "", 50);
  ASSERT_FALSE(page.send(message(HostMessage::Focus{})));
  page.evaluate("document.execCommand('insertText', false, '#wo'), true");
  ASSERT_TRUE(page.waitFor([&] { return !page.received<CompletionRequest>().empty(); }));
  CompletionRequest completion = page.received<CompletionRequest>().back();
  EXPECT_EQ(completion.kind, CompletionKind::tag);
  EXPECT_EQ(completion.query, "wo");
  ASSERT_FALSE(page.send(message(HostMessage::CompletionResults{
      completion.requestId, {CompletionItem{"work", "work", std::nullopt, std::nullopt}}})));
  ASSERT_TRUE(page.waitFor([&] {
    return page.evaluate("(document.querySelector('.cm-tooltip-autocomplete li') || {}).textContent || ''") == "work";
  }));
}

TEST(EditorPage, HeadingsSeenByThePageEqualTheCoreParsers) {
  EditorPageHarness page;
  const std::vector<std::string> texts = {
      "# Title\nText\n## Second\n### Third",
      "Title\n=====\n# Real\nplain #tag line",
      "---\ntitle: x\n# not a heading\n---\n# After front matter",
      "# A\n```\n# in code\n```\n## B",
      "# A\n$$\n# in math\n$$\n###### Six\n####### seven",
      "> # quoted\n- # listed\n    # indented\n#nospace\n# Closed ##\n#\n# \n",
      "intro\n# Heading after text\n~~~\n# fenced\n~~~",
      "# A\n$$\n# unclosed math is text\n## B",
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    page.load("h" + std::to_string(i), texts[i]);
    using Headings = std::vector<std::pair<int, int>>;
    auto seen = [&] {
      return page
          .evaluate(
              "Array.from(document.querySelectorAll('.cm-content > .cm-line')).flatMap((line, index) => "
              "line.getAttribute('role') === 'heading' && line.getAttribute('aria-level') === line.dataset.heading "
              "? [[index + 1, Number(line.dataset.heading)]] : [])")
          .get<Headings>();
    };
    Headings expected;
    for (const HeadingRef& heading : NoteParser::headings(texts[i])) expected.emplace_back(heading.line, heading.level);
    // The page draws what its parser has reached; a loaded machine may need a moment.
    page.waitFor([&] { return seen() == expected; }, std::chrono::seconds(5));
    EXPECT_EQ(seen(), expected);
  }
}

TEST(EditorPage, EveryPagePostDecodesAndThePageCausesNoPolicyViolation) {
  LogCapture log;
  EditorPageHarness page;
  page.evaluate(
      "window.__violations = [];"
      "document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));"
      "true");
  page.load("n1", "# Title\n\n- [ ] todo #tag\n\n## Part\nbody [[Link]] and **bold**\n");
  ASSERT_FALSE(page.send(message(HostMessage::Focus{})));
  page.command(Command::foldAll);
  page.command(Command::unfoldAll);
  ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"n1", 30, 30})));
  page.evaluate("document.execCommand('insertText', false, ' #ta'), true");
  ASSERT_TRUE(page.waitFor([&] { return page.count<CompletionRequest>() > 0; }));
  page.waitUntilSettled();
  ASSERT_FALSE(page.send(message(HostMessage::FreezeForClose{"f", "other"})));
  ASSERT_TRUE(page.waitFor([&] { return page.count<FrozenForClose>() == 1; }));
  EXPECT_EQ(page.received<FrozenForClose>().back().reason, FreezeFailure::notShown);

  std::set<std::string> kinds;
  for (const EditorToHostMessage& posted : page.messages) kinds.insert(std::string(posted.type()));
  for (const char* kind : {"ready", "changes", "selectionChanged", "currentHeading", "formatState", "foldState",
                           "completionState", "requestCompletions", "checksum", "frozenForClose"}) {
    EXPECT_TRUE(kinds.count(kind)) << kind;
  }
  for (const std::string& line : log.messages(log::Level::error)) {
    EXPECT_EQ(line.find("invalid bridge message"), std::string::npos) << line;
  }
  // A script error in the page reaches the host as an error message.
  page.evaluate("setTimeout(() => { throw new Error('boom in the page'); }, 0); true");
  ASSERT_TRUE(page.waitFor([&] {
    auto errors = page.received<EditorMessage::Error>();
    return !errors.empty() && errors.back().message.find("boom in the page") != std::string::npos;
  }));
  // A message JSON cannot hold is refused before anything is sent.
  std::optional<std::string> refused = page.send(message(HostMessage::LoadNote{
      "n1", "text", 3, false, std::nullopt, std::numeric_limits<double>::infinity(), std::nullopt}));
  EXPECT_TRUE(refused.has_value());
  // A post the host cannot decode fails with a fixed text; its body stays out of the log.
  page.evaluate(
      "window.__posted = 'pending'; window.webkit.messageHandlers.bridge.postMessage({type: 'headingMenu', noteId: "
      "'secret-id', line: 0, level: 1}).then(() => { window.__posted = 'answered'; }, (e) => { window.__posted = "
      "String((e && e.message) || e); }); true");
  ASSERT_TRUE(page.waitFor([&] { return page.evaluate("window.__posted") != "pending"; }));
  EXPECT_EQ(page.evaluate("window.__posted"), "invalid bridge message");
  std::vector<std::string> errors = log.messages(log::Level::error);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().rfind("invalid bridge message: <private>", 0), 0u) << errors.back();
  EXPECT_EQ(errors.back().find("secret-id"), std::string::npos);
  EXPECT_EQ(page.evaluate("window.__violations"), nlohmann::json::array());
  // The policy is in force: an inline script does not run and is reported.
  page.evaluate(
      "const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
      "document.body.appendChild(s); true");
  EXPECT_TRUE(page.waitFor([&] { return page.evaluate("window.__violations.length > 0") == true; }));
  EXPECT_EQ(page.evaluate("window.__inline === undefined"), true);
}

// Fires a mouse event at the start of the first line holding `text`.
std::string mouseOn(const std::string& text, const std::string& event) {
  return "(() => { const line = Array.from(document.querySelectorAll('.cm-line')).find((l) => l.textContent.includes(" +
         nlohmann::json(text).dump() +
         ")); const r = line.getBoundingClientRect();"
         "line.dispatchEvent(new MouseEvent('" +
         event +
         "', {bubbles: true, cancelable: true, clientX: r.left + 12, clientY: r.top + r.height / 2, button: 0}));"
         "return true; })()";
}

TEST(EditorPage, BlockMenusAttachmentsAndPastesReachTheHost) {
  EditorPageHarness page;
  page.load("n1",
            "# Title\n\n| a | b |\n| :-- | --: |\n| 1 | 2 |\n\n> [!warning] Careful\n\n"
            "![](photo%20one.png)\n\n[site](https://example.com)\n");

  page.evaluate(mouseOn("Title", "contextmenu"));
  page.evaluate(mouseOn("| 1 | 2 |", "contextmenu"));
  page.evaluate(mouseOn("Careful", "contextmenu"));
  page.evaluate(mouseOn("photo", "contextmenu"));
  page.evaluate(mouseOn("photo", "dblclick"));
  page.evaluate(mouseOn("site", "contextmenu"));
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditLinkRequest>() == 1; }));

  ASSERT_EQ(page.count<HeadingMenuRequest>(), 1u);
  HeadingMenuRequest heading = page.received<HeadingMenuRequest>()[0];
  EXPECT_EQ(heading.line, 1);
  EXPECT_EQ(heading.level, 1);
  EXPECT_FALSE(heading.folded);
  ASSERT_EQ(page.count<TableMenuRequest>(), 1u);
  TableMenuRequest table = page.received<TableMenuRequest>()[0];
  EXPECT_EQ(std::vector<std::int64_t>({table.row, table.column, table.rows, table.columns}),
            std::vector<std::int64_t>({1, 0, 2, 2}));
  EXPECT_EQ(table.alignment, TableAlignment::left);
  ASSERT_EQ(page.count<CalloutMenuRequest>(), 1u);
  EXPECT_EQ(page.received<CalloutMenuRequest>()[0].calloutType, CalloutType::warning);
  ASSERT_EQ(page.count<EditorMessage::AttachmentMenu>(), 1u);
  EXPECT_EQ(page.received<EditorMessage::AttachmentMenu>()[0].filename, "photo one.png");
  ASSERT_EQ(page.count<EditorMessage::AttachmentTap>(), 1u);
  EXPECT_EQ(page.received<EditorMessage::AttachmentTap>()[0].filename, "photo one.png");
  EditLinkRequest link = page.received<EditLinkRequest>()[0];
  EXPECT_EQ(link.title, "site");
  EXPECT_EQ(link.url, "https://example.com");
  EXPECT_TRUE(link.editing);

  SCOPED_TRACE("links open with the modifier, attachments preview from the keyboard, scrolling is reported");
  page.evaluate(
      "(() => { const line = Array.from(document.querySelectorAll('.cm-line')).find((l) => "
      "l.textContent.includes('site')); const r = line.getBoundingClientRect();"
      "line.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true, ctrlKey: true, clientX: "
      "r.left + 8, clientY: r.top + r.height / 2, button: 0})); return true; })()");
  ASSERT_TRUE(page.waitFor([&] { return page.count<OpenLinkRequest>() == 1; }));
  EXPECT_EQ(page.received<OpenLinkRequest>()[0].target, "https://example.com");
  EXPECT_EQ(page.received<OpenLinkRequest>()[0].kind, LinkKind::url);
  const auto image = static_cast<std::int64_t>(unicode::utf16Offset(page.hostText, page.hostText.find("photo")));
  ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"n1", image, image})));
  page.evaluate(
      "document.querySelector('.cm-content').dispatchEvent(new KeyboardEvent('keydown', {key: 'y', code: 'KeyY', "
      "ctrlKey: true, bubbles: true, cancelable: true})), true");
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::QuickLook>() == 1; }));
  EXPECT_EQ(page.received<EditorMessage::QuickLook>()[0].filename, "photo one.png");
  page.evaluate(
      "(() => { const s = document.querySelector('.cm-scroller'); document.querySelector('.cm-content').style.height "
      "= '4000px'; s.scrollTop = 120; s.dispatchEvent(new Event('scroll')); return true; })()");
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::ScrollChanged>() > 0; }));
  EXPECT_GT(page.received<EditorMessage::ScrollChanged>().back().scrollTop, 0);
  page.evaluate(
      "document.querySelector('.cm-content').style.height = ''; document.querySelector('.cm-scroller').scrollTop = "
      "0; true");

  SCOPED_TRACE("a dropped file goes up whole; the host's answer lands where it was dropped");
  ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"n1", 0, 0})));  // the title's marks show
  page.evaluate(
      "(() => { const t = new DataTransfer(); t.items.add(new File(['hello'], 'hello.txt'));"
      "const big = new File([new Uint8Array(52428801)], 'big.bin'); t.items.add(big);"
      "const line = document.querySelector('.cm-line');"
      "const r = line.getBoundingClientRect();"
      "line.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: t, "
      "clientX: r.left + 1, clientY: r.top + r.height / 2})); return true; })()");
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::InsertAttachments>() == 1; }));
  ASSERT_EQ(page.count<EditorMessage::AttachmentsRefused>(), 1u);
  EXPECT_EQ(page.received<EditorMessage::AttachmentsRefused>()[0].filenames, std::vector<std::string>{"big.bin"});
  EditorMessage::InsertAttachments upload = page.received<EditorMessage::InsertAttachments>()[0];
  ASSERT_EQ(upload.items.size(), 1u);
  EXPECT_EQ(upload.items[0].filename, "hello.txt");
  EXPECT_EQ(upload.items[0].dataBase64, "aGVsbG8=");
  page.command(Command::insertText, {{"text", CommandArgument{std::string("[hello](hello.txt)")}},
                                     {"insertId", CommandArgument{upload.insertId}}});
  page.waitUntilSettled();
  EXPECT_EQ(page.hostText.rfind("[hello](hello.txt)# Title", 0), 0u) << page.hostText;

  SCOPED_TRACE("text copied from another note brings its attachments");
  page.evaluate(
      "(() => { const t = new DataTransfer(); t.setData('text/plain', 'see ![](a.png)');"
      "t.setData('application/x-ravo-note-fragment', JSON.stringify({sourceNoteId: 'other', text: 'see "
      "![](a.png)'}));"
      "document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('paste', {bubbles: true, cancelable: "
      "true, clipboardData: t})); return true; })()");
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::PasteAttachments>() == 1; }));
  EditorMessage::PasteAttachments pasted = page.received<EditorMessage::PasteAttachments>()[0];
  EXPECT_EQ(pasted.sourceNoteId, "other");
  ASSERT_EQ(pasted.items.size(), 1u);
  EXPECT_EQ(std::make_tuple(pasted.items[0].from, pasted.items[0].to, pasted.items[0].filename),
            std::make_tuple(std::int64_t{4}, std::int64_t{14}, std::string("a.png")));

  SCOPED_TRACE("cutting text with attachment links keeps their files");
  const auto photo = static_cast<std::int64_t>(unicode::utf16Offset(page.hostText, page.hostText.find("![](photo")));
  ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"n1", photo, photo + 20})));
  page.evaluate(
      "document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('cut', {bubbles: true, cancelable: "
      "true, clipboardData: new DataTransfer()})), true");
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::CutAttachments>() == 1; }));
  EXPECT_EQ(page.received<EditorMessage::CutAttachments>()[0].filenames, std::vector<std::string>{"photo one.png"});
  page.waitUntilSettled();
  EXPECT_EQ(page.hostText.find("photo"), std::string::npos);

  SCOPED_TRACE("copyTable hands the table over as text and HTML");
  const auto cell = static_cast<std::int64_t>(unicode::utf16Offset(page.hostText, page.hostText.find("| 1 |")));
  ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"n1", cell + 2, cell + 2})));
  page.command(Command::copyTable);
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::CopyText>() == 1; }));
  EditorMessage::CopyText copied = page.received<EditorMessage::CopyText>()[0];
  EXPECT_EQ(copied.text, "| a | b |\n| :-- | --: |\n| 1 | 2 |");
  EXPECT_EQ(copied.html,
            "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr>"
            "</tbody></table>");
}

TEST(EditorPage, FoldsAreReportedAndRestoredOnlyOverTheSameHeading) {
  EditorPageHarness page;
  const std::string text = "# A\ntext\n# B\nmore\n";
  page.load("n1", text);
  page.command(Command::toggleFold);
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::FoldStateChanged>() == 1; }));
  std::vector<FoldEntry> folds = page.received<EditorMessage::FoldStateChanged>()[0].folds;
  ASSERT_EQ(folds.size(), 1u);
  EXPECT_EQ(folds[0].line, 1);
  page.command(Command::foldAll);
  ASSERT_TRUE(page.waitFor([&] { return page.count<EditorMessage::FoldStateChanged>() == 2; }));
  EXPECT_EQ(page.received<EditorMessage::FoldStateChanged>()[1].folds.size(), 2u);

  struct Case {
    std::string name;
    std::string text;
    int placeholders;
  };
  const Case cases[] = {
      {"same heading", text, 1},
      {"heading changed", "# A changed\ntext\n# B\nmore\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(page.send(message(HostMessage::LoadNote{"n1", c.text, 9, false, std::nullopt, std::nullopt, folds})));
    EXPECT_EQ(page.evaluate("document.querySelectorAll('.cm-foldPlaceholder').length"), c.placeholders);
  }
}

TEST(EditorPage, CheckingATodoMovesItBelowTheOpenOnesWhenTodosSortThemselves) {
  EditorPageHarness page;
  EditorSettings settings;
  settings.autoSortTodos = true;
  ASSERT_FALSE(page.send(message(HostMessage::SetSettings{settings})));
  page.load("n1", "- [ ] a\n- [ ] b\n- [x] c\n");
  page.command(Command::toggleTodo);
  page.waitUntilSettled();
  EXPECT_EQ(page.hostText, "- [ ] b\n- [x] a\n- [x] c\n");
}

TEST(EditorPage, TableAndCalloutCommandsRewriteTheBlockAtTheCaret) {
  EditorPageHarness page;
  const std::string table = "| a | b |\n| --- | ---: |\n| 1 | 2 |\n| 3 | 4 |";
  struct Case {
    Command command;
    std::map<std::string, CommandArgument> args;
    std::string caretAt;  // the caret goes before this text
    std::string expected;
  };
  auto text = [](const std::string& s) { return CommandArgument{s}; };
  const Case cases[] = {
      {Command::tableAddRow, {}, "1 |", "| a | b |\n| --- | ---: |\n| 1 | 2 |\n|  |  |\n| 3 | 4 |"},
      {Command::tableAddRow,
       {{"position", text("before")}},
       "3 |",
       "| a | b |\n| --- | ---: |\n| 1 | 2 |\n|  |  |\n| 3 | 4 |"},
      {Command::tableAddColumn,
       {{"position", text("before")}},
       "b |",
       "| a |  | b |\n| --- | --- | ---: |\n| 1 |  | 2 |\n| 3 |  | 4 |"},
      {Command::tableDeleteRow, {}, "3 |", "| a | b |\n| --- | ---: |\n| 1 | 2 |"},
      {Command::tableDeleteColumn, {}, "a |", "| b |\n| ---: |\n| 2 |\n| 4 |"},
      {Command::tableMoveRow, {{"direction", text("down")}}, "1 |", "| a | b |\n| --- | ---: |\n| 3 | 4 |\n| 1 | 2 |"},
      {Command::tableMoveColumn,
       {{"direction", text("right")}},
       "a |",
       "| b | a |\n| ---: | --- |\n| 2 | 1 |\n| 4 | 3 |"},
      {Command::tableAlignColumn,
       {{"alignment", text("center")}},
       "a |",
       "| a | b |\n| :---: | ---: |\n| 1 | 2 |\n| 3 | 4 |"},
      {Command::tableMoveRow, {{"direction", text("up")}}, "1 |", table},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    page.load("t", table + "\n");
    const auto caret = static_cast<std::int64_t>(unicode::utf16Offset(page.hostText, page.hostText.find(c.caretAt)));
    ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"t", caret, caret})));
    page.command(c.command, c.args);
    page.waitUntilSettled();
    EXPECT_EQ(page.hostText, c.expected + "\n");
  }

  SCOPED_TRACE("a menu's command acts on the block the menu was opened on");
  page.load("c", "> [!note] Mind\n\nother text\n");
  page.evaluate(mouseOn("Mind", "contextmenu"));
  ASSERT_TRUE(page.waitFor([&] { return page.count<CalloutMenuRequest>() == 1; }));
  ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"c", 18, 18})));
  page.command(Command::setCalloutType,
               {{"type", text("caution")}, {"menuId", text(page.received<CalloutMenuRequest>()[0].menuId)}});
  page.waitUntilSettled();
  EXPECT_EQ(page.hostText, "> [!caution] Mind\n\nother text\n");
}

TEST(EditorPage, FormattingCommandsEditTheSelection) {
  EditorPageHarness page;
  struct Case {
    Command command;
    std::map<std::string, CommandArgument> args;
    std::string text;
    std::int64_t anchor;
    std::int64_t head;
    std::string expected;
  };
  const Case cases[] = {
      {Command::bold, {}, "one two", 4, 7, "one **two**"},
      {Command::bold, {}, "one **two**", 6, 9, "one two"},
      {Command::italic, {}, "one two", 0, 3, "*one* two"},
      {Command::underline, {}, "one two", 0, 3, "~one~ two"},
      {Command::strike, {}, "one two", 0, 3, "~~one~~ two"},
      {Command::highlight, {}, "one two", 0, 3, "==one== two"},
      {Command::inlineCode, {}, "one two", 0, 3, "`one` two"},
      {Command::codeBlock, {}, "one\ntwo", 0, 0, "```\none\n```\ntwo"},
      {Command::heading, {{"level", CommandArgument{std::int64_t{2}}}}, "Title\nx", 2, 2, "## Title\nx"},
      {Command::heading, {{"level", CommandArgument{std::int64_t{2}}}}, "## Title", 4, 4, "Title"},
      {Command::bulletList, {}, "a\nb", 0, 3, "- a\n- b"},
      {Command::orderedList, {}, "a\nb", 0, 3, "1. a\n2. b"},
      {Command::todo, {}, "buy", 0, 0, "- [ ] buy"},
      {Command::toggleTodo, {}, "- [ ] buy", 0, 0, "- [x] buy"},
      {Command::quote, {}, "said", 0, 0, "> said"},
      {Command::callout, {}, "mind", 0, 0, "> [!note] mind"},
      {Command::wikiLink, {}, "see Other", 4, 9, "see [[Other]]"},
      {Command::footnote, {}, "claim\n", 5, 5, "claim[^1]\n\n[^1]: "},
      {Command::insertMath, {}, "x", 0, 0, "$$\nx\n$$"},
      {Command::pasteCode,
       {{"text", CommandArgument{std::string("int x;\r\n")}}},
       "ab",
       1,
       1,
       "a\n```\nint x;\n```\nb"},
      {Command::pasteCode, {{"text", CommandArgument{std::string("a ``` b")}}}, "", 0, 0, "````\na ``` b\n````"},
      {Command::pasteCode, {{"text", CommandArgument{std::string("  ")}}}, "x\n", 2, 2, "x\n```\n  \n```"},
      {Command::insertFrontMatter, {}, "# T", 0, 0, "---\n\n---\n# T"},
      {Command::moveLineDown, {}, "a\nb", 0, 0, "b\na"},
      {Command::moveCheckedToBottom, {}, "- [x] a\n- [ ] b", 0, 0, "- [ ] b\n- [x] a"},
      {Command::setLink,
       {{"from", CommandArgument{std::int64_t{0}}},
        {"to", CommandArgument{std::int64_t{4}}},
        {"title", CommandArgument{std::string("site")}},
        {"url", CommandArgument{std::string("https://example.com")}}},
       "site here",
       0,
       0,
       "[site](https://example.com) here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " -> " + c.expected);
    page.load("f", c.text);
    ASSERT_FALSE(page.send(message(HostMessage::SelectRange{"f", c.anchor, c.head})));
    page.command(c.command, c.args);
    page.waitUntilSettled();
    EXPECT_EQ(page.hostText, c.expected);
  }

  SCOPED_TRACE("a read-only note takes no edit but may be searched and folded");
  page.load("r", "# A\nx\n# B\ny", 1, true);
  page.command(Command::bold);
  page.command(Command::foldAll);
  page.waitUntilSettled();
  EXPECT_EQ(page.hostText, "# A\nx\n# B\ny");
  EXPECT_EQ(page.evaluate("document.querySelectorAll('.cm-foldPlaceholder').length"), 2);
}

TEST(EditorPage, TheLoadedPageDrawsSomething) {
  EditorPageHarness page;
  page.load("n1",
            "# A heading to draw\n\nSome text on the page, with a #tag, **bold**, ==marked== and [[a link]].\n\n- [ ] "
            "a todo\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n");
  struct Snapshot {
    bool done = false;
    GdkTexture* texture = nullptr;
  } snapshot;
  webkit_web_view_get_snapshot(
      page.webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Snapshot*>(data);
        s->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        s->done = true;
      },
      &snapshot);
  ASSERT_TRUE(page.waitFor([&] { return snapshot.done; }));
  ASSERT_NE(snapshot.texture, nullptr);
  const int width = gdk_texture_get_width(snapshot.texture);
  const int height = gdk_texture_get_height(snapshot.texture);
  // RAVONOTES_SNAPSHOT_PNG names a file to keep the picture in, to look at it.
  if (const char* keep = std::getenv("RAVONOTES_SNAPSHOT_PNG")) gdk_texture_save_to_png(snapshot.texture, keep);
  std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
  gdk_texture_download(snapshot.texture, pixels.data(), static_cast<gsize>(width) * 4);
  g_object_unref(snapshot.texture);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
  }
  EXPECT_GT(width, 100);
  EXPECT_GT(colours.size(), 2u) << "the page drew a blank picture";
}

}  // namespace
}  // namespace ravo::testing
