#include <gtest/gtest.h>

#include "RavoNotesCore/Library/ProjectLinks.h"

namespace ravo {
namespace {

TEST(ProjectLinksTest, AddressesAreAbsoluteAndTheOfferEndsWithTheRepository) {
  for (const std::string* address :
       {&ProjectLinks::website(), &ProjectLinks::support(), &ProjectLinks::sourceRepository()}) {
    SCOPED_TRACE(*address);
    EXPECT_EQ(address->rfind("https://", 0), 0u);
    EXPECT_EQ(address->find_first_of(" \t\n"), std::string::npos);
    EXPECT_GT(address->find('.', 8), 8u);
  }
  const std::string& offer = ProjectLinks::sourceOffer();
  const std::string tail = " " + ProjectLinks::sourceRepository();
  ASSERT_GT(offer.size(), tail.size());
  EXPECT_EQ(offer.substr(offer.size() - tail.size()), tail);
}

}  // namespace
}  // namespace ravo
