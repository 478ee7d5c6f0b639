#pragma once
// How the application lock asks the user to prove they own the computer (the
// login password, through the system's authentication agent).
//
// Threads: every member is called on the main loop, and `done` runs there,
// exactly once per authenticate() call (possibly inside the call itself).
#include <functional>
#include <string>

namespace ravo {

enum class AuthenticationOutcome { succeeded, cancelled, failed, unavailable };

class AppAuthenticator {
 public:
  using Completion = std::function<void(AuthenticationOutcome)>;
  virtual ~AppAuthenticator() = default;
  // Whether the owner can be asked now (an agent and our action are there).
  [[nodiscard]] virtual bool canAuthenticate() = 0;
  // Shows the system prompt with `reason`. Anything that is not a confirmed
  // success must be reported as cancelled, failed or unavailable.
  virtual void authenticate(const std::string& reason, Completion done) = 0;
  // Ends the prompt in progress (its completion then reports whatever the
  // system answered, usually cancelled); does nothing when none is open.
  virtual void cancel() = 0;
};

// The stand-in where no authentication service is reachable: nobody can be
// confirmed, so the lock can neither be turned on nor be unlocked by it.
class UnavailableAuthenticator final : public AppAuthenticator {
 public:
  bool canAuthenticate() override { return false; }
  void authenticate(const std::string&, Completion done) override { done(AuthenticationOutcome::unavailable); }
  void cancel() override {}
};

}  // namespace ravo
