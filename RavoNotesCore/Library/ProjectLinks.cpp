#include "RavoNotesCore/Library/ProjectLinks.h"

namespace ravo::ProjectLinks {

const std::string& website() {
  static const std::string address = "https://ravonotes.org/";
  return address;
}

const std::string& support() {
  static const std::string address = "https://ravonotes.org/support/";
  return address;
}

const std::string& sourceRepository() {
  static const std::string address = "https://git.ravonotes.org/ravonotes/ravonotes";
  return address;
}

const std::string& sourceOffer() {
  static const std::string text =
      "Ravo Notes is free software: you can redistribute it and/or modify it under the terms of the GNU General "
      "Public License, version 3 or (at your option) any later version. Source code: " +
      sourceRepository();
  return text;
}

}  // namespace ravo::ProjectLinks
