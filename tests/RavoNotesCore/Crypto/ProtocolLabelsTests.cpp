#include <gtest/gtest.h>

#include <set>

#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Crypto/ProtocolLabels.h"

namespace ravo {
namespace {

// Labels are frozen forever: data sealed with them must keep opening. A
// change to any label fails here before it reaches a library.
TEST(ProtocolLabelsTests, LabelBytesAreFrozen) {
  const std::pair<std::string_view, std::string_view> frozen[] = {
      {ProtocolLabels::envelope, "ravo.note-envelope.1"},
      {ProtocolLabels::journal, "ravo.edit-journal.1"},
      {ProtocolLabels::syncCipher, "ravo.sync-enc.1"},
      {ProtocolLabels::account, "ravo.account-key.1"},
      {ProtocolLabels::transfer, "ravo.key-transfer.1"},
      {ProtocolLabels::transferKey, "ravo.key-transfer-kdf.1"},
      {ProtocolLabels::transferWords, "ravo.key-transfer-words.1"},
      {ProtocolLabels::deviceName, "ravo.device-name-enc.1"},
      {ProtocolLabels::conflict, "ravo.conflictcopy.1"},
      {ProtocolLabels::request, "ravo.api-request.1"},
      {ProtocolLabels::recovery, "ravo.key-recovery.1"},
      {ProtocolLabels::semanticID, "ravo.semantic-entity.1"},
  };
  std::set<std::string_view> seen{NoteCipher::magic, ChunkedCipher::magic};
  for (const auto& [label, text] : frozen) {
    SCOPED_TRACE(text);
    EXPECT_EQ(label, text);
    EXPECT_TRUE(seen.insert(label).second) << "labels differ from each other and from the magics";
  }
}

}  // namespace
}  // namespace ravo
