#pragma once
// Runs the driver's script commands against a started Application.

#include <ostream>
#include <string>
#include <vector>

#include "app/application.h"

namespace orvane::station {
class Station;
}

namespace orvane::drive {

class Driver {
 public:
  // `station` is the in-process station when the driver started one (the
  // `fault` command needs it); `timing` prints each command's duration.
  Driver(Application& app, std::ostream& out, station::Station* station = nullptr,
         bool timing = false);
  // Runs one command line; returns false after `close` (the script ends).
  bool Execute(const std::string& line);
  void Dump();
  int exitCode() const { return exitCode_; }
  // Runs the event loop until the program is quiet: no handler has the
  // thread, nothing is held (what a command started has run to its end).
  void Settle();

 private:
  void Wait(int ms);
  void WaitState(int state, int timeoutMs);
  void Stats();
  void Key(const std::string& layout);
  void Focus();
  void Tray(const std::string& text);
  void Instance();
  void Shot(const std::string& dir);
  void Error(const std::string& what);
  bool Run(const std::vector<std::string>& words, const std::string& line);
  void Fault(const std::vector<std::string>& words);
  void Later(const std::vector<std::string>& words);
  void ArmLater(std::size_t i);
  void RunLater(std::size_t i);
  void AskToClose();
  void Requests(const std::vector<std::string>& words);
  void Action(const std::vector<std::string>& words, const std::string& line);
  void History();
  bool EndAfterClose();

  struct LaterCommand {
    long long dueMs;
    std::vector<std::string> words;  // "shot DIR" or "close"
    bool done = false;
  };
  std::vector<LaterCommand> later_;
  long long closeAskedMs_ = -1;
  bool closedDuringHandler_ = false;

  Application& app_;
  std::ostream& out_;
  station::Station* station_;
  bool timing_;
  int exitCode_ = 0;
};

}  // namespace orvane::drive
