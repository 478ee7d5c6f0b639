#pragma once
// libcurl, loaded the first time a fetch or a URL parse needs it instead of
// when the program starts: most runs of the tool never touch the network,
// and loading libcurl with the TLS, Kerberos and LDAP libraries it pulls in
// would cost every run more than the rest of its start-up.
//
// curl() loads "libcurl.so.4" once per process (thread-safe) and calls
// curl_global_init; the entry points keep libcurl's own signatures and
// contracts. Throws AutomationError (fetch_failed) naming the loader's
// message when the library or one of its entry points cannot be found.
#include <curl/curl.h>

namespace ravo {

struct CurlLibrary {
  CURL* (*easyInit)();
  void (*easyCleanup)(CURL*);
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easyPerform)(CURL*);
  const char* (*easyStrerror)(CURLcode);
  curl_slist* (*slistAppend)(curl_slist*, const char*);
  void (*slistFreeAll)(curl_slist*);
  CURLU* (*url)();
  void (*urlCleanup)(CURLU*);
  CURLUcode (*urlGet)(const CURLU*, CURLUPart, char**, unsigned int);
  CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int);
  void (*free)(void*);
};

[[nodiscard]] const CurlLibrary& curl();

}  // namespace ravo
