#include "platform/formats/browser_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/formats/chromium_cookies.h"
#include "platform/formats/firefox_profiles.h"
#include "platform/formats/session_cookies.h"

namespace orvane {
namespace {

// What one import may copy in all: a few profiles' databases, never the
// gigabytes of every profile a user ever made (the copies sit in memory
// when the runtime directory is a tmpfs).
constexpr std::uint64_t kCopyBudgetBytes = 256u << 20;
constexpr std::size_t kShownNameMaxBytes = 64;

struct FamilyMember {
  BrowserKind kind;
  std::vector<std::string> config;                           // under $XDG_CONFIG_HOME
  std::vector<std::string> snap;                             // under home
  std::vector<std::pair<std::string, std::string>> flatpak;  // app id, folder under its config
  std::vector<std::string> keyringApplications;
};

const std::vector<FamilyMember>& ChromiumFamily() {
  static const std::vector<FamilyMember> family = {
      {BrowserKind::kChromium,
       {"chromium"},
       {"snap/chromium/common/chromium"},
       {{"org.chromium.Chromium", "chromium"}},
       {"chromium"}},
      {BrowserKind::kChrome,
       {"google-chrome", "google-chrome-beta", "google-chrome-unstable"},
       {},
       {{"com.google.Chrome", "google-chrome"}},
       {"chrome"}},
      {BrowserKind::kBrave,
       {"BraveSoftware/Brave-Browser"},
       {"snap/brave/current/.config/BraveSoftware/Brave-Browser"},
       {{"com.brave.Browser", "BraveSoftware/Brave-Browser"}},
       {"brave"}},
      // Vivaldi and Edge on Linux keep their key under another browser's name.
      {BrowserKind::kVivaldi,
       {"vivaldi"},
       {"snap/vivaldi/current/.config/vivaldi"},
       {{"com.vivaldi.Vivaldi", "vivaldi"}},
       {"vivaldi", "chrome"}},
      {BrowserKind::kEdge,
       {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev"},
       {},
       {{"com.microsoft.Edge", "microsoft-edge"}},
       {"microsoft-edge", "chromium"}},
  };
  return family;
}

const FamilyMember* MemberOf(BrowserKind kind) {
  for (const FamilyMember& member : ChromiumFamily())
    if (member.kind == kind) return &member;
  return nullptr;
}

std::string ConfigHome(const BrowserPlaces& places) {
  if (!places.configHome.empty() && places.configHome.front() == '/') return places.configHome;
  return places.home + "/.config";
}

std::vector<PlaceLooked> PlacesToLook(const BrowserPlaces& places) {
  std::vector<PlaceLooked> list;
  const auto wanted = [&places](BrowserKind kind) { return !places.only || *places.only == kind; };
  const std::string& home = places.home;
  const std::string config = ConfigHome(places);
  if (wanted(BrowserKind::kFirefox)) {
    list.push_back({BrowserKind::kFirefox, PlaceKind::kUsual, home + "/.mozilla/firefox"});
    list.push_back({BrowserKind::kFirefox, PlaceKind::kXdg, config + "/mozilla/firefox"});
    list.push_back(
        {BrowserKind::kFirefox, PlaceKind::kSnap, home + "/snap/firefox/common/.mozilla/firefox"});
    const std::string flatpak = home + "/.var/app/org.mozilla.firefox";
    list.push_back({BrowserKind::kFirefox, PlaceKind::kFlatpak, flatpak + "/.mozilla/firefox"});
    list.push_back(
        {BrowserKind::kFirefox, PlaceKind::kFlatpak, flatpak + "/config/mozilla/firefox"});
  }
  for (const FamilyMember& member : ChromiumFamily()) {
    if (!wanted(member.kind)) continue;
    for (const std::string& dir : member.config)
      list.push_back({member.kind, PlaceKind::kUsual, config + "/" + dir});
    for (const std::string& dir : member.snap)
      list.push_back({member.kind, PlaceKind::kSnap, home + "/" + dir});
    for (const auto& [app, dir] : member.flatpak)
      list.push_back(
          {member.kind, PlaceKind::kFlatpak, home + "/.var/app/" + app + "/config/" + dir});
  }
  return list;
}

struct Candidate {
  ProfileRead read;
  BrowserKind browser;
  std::string profile, path;
  int rank = 0;
};

// Within one folder: the better rank, then the later use.
bool BetterInPlace(const Candidate& a, const std::optional<Candidate>& b) {
  if (!b) return true;
  if (a.rank != b->rank) return a.rank < b->rank;
  return a.read.lastUsedMicros > b->read.lastUsedMicros;
}

struct SealedProfile {
  std::size_t place;
  ChromiumProfile profile;
  ChromiumRead read;
};

class Import {
 public:
  Import(const BrowserPlaces& places, std::stop_token stop, ImportDeadline deadline)
      : places_(places),
        stop_(std::move(stop)),
        deadline_(deadline),
        scratch_(ScratchRoot(places)) {}

  BrowserSession Run() {
    result_.looked = PlacesToLook(places_);
    if (!scratch_.ok()) {
      result_.outcome = ImportOutcome::kNoScratch;
      return std::move(result_);
    }
    for (std::size_t i = 0; i < result_.looked.size(); ++i) {
      if (Stopped()) break;
      PlaceLooked& place = result_.looked[i];
      const std::optional<std::string> dir = OwnDirectory(place.path);
      if (!dir) {
        struct stat st {};
        place.finding =
            ::lstat(place.path.c_str(), &st) == 0 ? Finding::kRefused : Finding::kAbsent;
        continue;
      }
      std::optional<Candidate> found = place.browser == BrowserKind::kFirefox
                                           ? ReadFirefoxPlace(*dir, place)
                                           : ReadChromiumPlace(*dir, i, place);
      Offer(found);
    }
    if (!best_) OpenSealed();
    Conclude();
    return std::move(result_);
  }

 private:
  static std::string ScratchRoot(const BrowserPlaces& places) {
    return places.scratchRoot.empty() ? ImportScratchRoot() : places.scratchRoot;
  }

  bool Stopped() {
    if (ShouldStop(stop_, deadline_)) interrupted_ = true;
    return interrupted_;
  }

  // Between folders: the session used last.
  void Offer(std::optional<Candidate>& found) {
    if (found && (!best_ || found->read.lastUsedMicros > best_->read.lastUsedMicros))
      best_ = std::move(found);
  }

  std::optional<Candidate> ReadFirefoxPlace(const std::string& dir, PlaceLooked& place) {
    const FirefoxProfiles listed = ListFirefoxProfiles(dir);
    place.finding = listed.finding == Finding::kSession ? Finding::kNotLooked : listed.finding;
    if (listed.finding != Finding::kSession) return std::nullopt;
    std::optional<Candidate> inPlace;
    for (const FirefoxProfile& profile : listed.profiles) {
      if (inPlace && profile.rank > inPlace->rank) break;  // the folder's own choice is made
      if (Stopped()) break;
      ProfileRead read = ReadFirefoxProfile(profile, scratch_, budget_, stop_, deadline_);
      place.finding = MoreTelling(place.finding, read.finding);
      if (read.finding != Finding::kSession) continue;
      Candidate candidate{std::move(read), BrowserKind::kFirefox, profile.name, profile.path,
                          profile.rank};
      if (BetterInPlace(candidate, inPlace)) inPlace = std::move(candidate);
    }
    if (place.finding == Finding::kNotLooked && !interrupted_) place.finding = Finding::kNoSession;
    return inPlace;
  }

  std::optional<Candidate> ReadChromiumPlace(const std::string& dir, std::size_t index,
                                             PlaceLooked& place) {
    const ChromiumProfiles listed = ListChromiumProfiles(dir);
    place.finding = listed.finding == Finding::kSession ? Finding::kNotLooked : listed.finding;
    if (listed.finding != Finding::kSession) return std::nullopt;
    std::optional<Candidate> inPlace;
    for (const ChromiumProfile& profile : listed.profiles) {
      if (inPlace && profile.rank > inPlace->rank) break;
      if (Stopped()) break;
      ChromiumRead read = ReadChromiumProfile(profile, scratch_, budget_, stop_, deadline_);
      place.finding = MoreTelling(place.finding, read.read.finding);
      if (!read.sealed.empty()) {
        sealed_.push_back({index, profile, std::move(read)});
        continue;
      }
      if (read.read.finding != Finding::kSession) continue;
      Candidate candidate{std::move(read.read), place.browser, profile.name, profile.path,
                          profile.rank};
      if (BetterInPlace(candidate, inPlace)) inPlace = std::move(candidate);
    }
    if (place.finding == Finding::kNotLooked && !interrupted_) place.finding = Finding::kNoSession;
    return inPlace;
  }

  // The v11 sessions, once no other gave a session: the keyring may ask
  // the user, so it is only asked when it is the only way left.
  void OpenSealed() {
    std::map<BrowserKind, KeyringAnswer> answers;
    std::map<std::size_t, std::optional<Candidate>> perPlace;
    for (SealedProfile& sealed : sealed_) {
      PlaceLooked& place = result_.looked[sealed.place];
      if (Stopped()) break;
      auto known = answers.find(place.browser);
      if (known == answers.end()) {
        KeyringAnswer answer;
        if (places_.keyring)
          answer = places_.keyring(MemberOf(place.browser)->keyringApplications, stop_, deadline_);
        known = answers.emplace(place.browser, std::move(answer)).first;
      }
      const KeyringAnswer& answer = known->second;
      Finding finding = Finding::kKeyringMissing;
      if (answer.state == KeyringState::kLocked) finding = Finding::kKeyringLocked;
      if (answer.state == KeyringState::kUnanswered) finding = Finding::kKeyringUnanswered;
      if (answer.state == KeyringState::kFound) {
        ProfileRead read = OpenSealedCookies(sealed.read, answer.passwords);
        if (read.finding == Finding::kSession) {
          finding = Finding::kSession;
          Candidate candidate{std::move(read), place.browser, sealed.profile.name,
                              sealed.profile.path, sealed.profile.rank};
          std::optional<Candidate>& inPlace = perPlace[sealed.place];
          if (BetterInPlace(candidate, inPlace)) inPlace = std::move(candidate);
        }
      }
      // A place's finding is the most telling of its profiles'; the
      // provisional "keyring missing" gives way to what the keyring said.
      place.finding =
          place.finding == Finding::kKeyringMissing ? finding : MoreTelling(place.finding, finding);
    }
    for (auto& [index, found] : perPlace) Offer(found);
  }

  void Conclude() {
    if (best_) {
      result_.outcome = ImportOutcome::kSignedIn;
      result_.session = std::move(best_->read.session);
      result_.browser = best_->browser;
      result_.toldBy = best_->browser;
      result_.profile = best_->profile;
      result_.profilePath = best_->path;
      return;
    }
    if (stop_.stop_requested()) {
      result_.outcome = ImportOutcome::kCancelled;
      return;
    }
    Finding most = Finding::kNotLooked;
    for (const PlaceLooked& place : result_.looked) {
      if (place.finding > most) {
        most = place.finding;
        result_.toldBy = place.browser;
      }
    }
    if (interrupted_ && most < Finding::kKeyringUnanswered) {
      result_.outcome = ImportOutcome::kTimedOut;
      return;
    }
    switch (most) {
      case Finding::kKeyringLocked:
        result_.outcome = ImportOutcome::kKeyringLocked;
        break;
      case Finding::kKeyringUnanswered:
        result_.outcome = ImportOutcome::kKeyringUnanswered;
        break;
      case Finding::kSessionOnly:
        result_.outcome = ImportOutcome::kSessionOnly;
        break;
      case Finding::kExpired:
        result_.outcome = ImportOutcome::kExpired;
        break;
      case Finding::kKeyringMissing:
        result_.outcome = ImportOutcome::kKeyringMissing;
        break;
      case Finding::kUnknownEncryption:
        result_.outcome = ImportOutcome::kUnknownEncryption;
        break;
      case Finding::kNotLooked:
      case Finding::kAbsent:
      case Finding::kRefused:
        result_.outcome = ImportOutcome::kNoBrowser;
        result_.toldBy.reset();
        break;
      default:
        result_.outcome = ImportOutcome::kNoSession;
        break;
    }
  }

  const BrowserPlaces& places_;
  std::stop_token stop_;
  ImportDeadline deadline_;
  ImportScratch scratch_;
  std::uint64_t budget_ = kCopyBudgetBytes;
  bool interrupted_ = false;
  std::optional<Candidate> best_;
  std::vector<SealedProfile> sealed_;
  BrowserSession result_;
};

// A name from a browser's files, fit for one line of a message.
std::string ShownName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    out += c;
  }
  if (out.size() > kShownNameMaxBytes) {
    std::size_t cut = kShownNameMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
      --cut;  // whole characters
    out = out.substr(0, cut) + "…";
  }
  return out;
}

std::string ShownPath(const std::string& path, const std::string& home) {
  if (!home.empty() && path.compare(0, home.size(), home) == 0 && path.size() > home.size() &&
      path[home.size()] == '/')
    return ShownName("~" + path.substr(home.size()));
  return ShownName(path);
}

std::string FindingText(Finding finding) {
  switch (finding) {
    case Finding::kNotLooked:
      return "来不及查看";
    case Finding::kAbsent:
      return "没有";
    case Finding::kRefused:
      return "不是你自己的文件夹，没有读取";
    case Finding::kNoProfiles:
      return "没有配置文件";
    case Finding::kUnreadable:
      return "Cookie 文件无法读取";
    case Finding::kTooBig:
      return "Cookie 文件太大，没有读取";
    case Finding::kNoSession:
      return "没有豆瓣的登录";
    case Finding::kUnknownEncryption:
      return "豆瓣的登录用无法识别的方式加密";
    case Finding::kKeyringMissing:
      return "豆瓣的登录已加密，钥匙环中没有它的密钥";
    case Finding::kExpired:
      return "豆瓣的登录已过期";
    case Finding::kSessionOnly:
      return "豆瓣的登录只保存在浏览器的内存中";
    case Finding::kKeyringUnanswered:
      return "钥匙环没有及时回答";
    case Finding::kKeyringLocked:
      return "钥匙环已锁定";
    case Finding::kSession:
      return "找到豆瓣的登录";
  }
  return {};
}

}  // namespace

std::string BrowserName(BrowserKind browser) {
  switch (browser) {
    case BrowserKind::kFirefox:
      return "Firefox";
    case BrowserKind::kChromium:
      return "Chromium";
    case BrowserKind::kChrome:
      return "Google Chrome";
    case BrowserKind::kBrave:
      return "Brave";
    case BrowserKind::kVivaldi:
      return "Vivaldi";
    case BrowserKind::kEdge:
      return "Microsoft Edge";
  }
  return {};
}

BrowserPlaces DefaultBrowserPlaces() {
  BrowserPlaces places;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') places.home = home;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') places.configHome = config;
  places.scratchRoot = ImportScratchRoot();
  places.keyring = [address = SessionBusAddress()](const std::vector<std::string>& applications,
                                                   const std::stop_token& stop,
                                                   ImportDeadline deadline) {
    return LookUpSecretService(address, applications, stop, deadline);
  };
  return places;
}

BrowserSession ImportBrowserSession(const BrowserPlaces& places, std::stop_token stop,
                                    ImportDeadline deadline) {
  if (places.home.empty() || places.home.front() != '/') return {};
  return Import(places, std::move(stop), deadline).Run();
}

std::vector<BrowserKind> FindBrowsers(const BrowserPlaces& places) {
  std::vector<BrowserKind> found;
  if (places.home.empty() || places.home.front() != '/') return found;
  for (const PlaceLooked& place : PlacesToLook(places)) {
    if (std::find(found.begin(), found.end(), place.browser) != found.end()) continue;
    if (OwnDirectory(place.path)) found.push_back(place.browser);
  }
  return found;
}

std::string SignedInFromBrowserText(const std::string& userId, BrowserKind browser,
                                    const std::string& profile) {
  std::string text = "已登录：" + ShownName(userId) + "（来自 " + BrowserName(browser);
  if (!profile.empty()) text += " 的配置文件“" + ShownName(profile) + "”";
  return text + "）";
}

std::string SessionOnlyText() {
  return "Firefox 只在内存中保存这次登录：登录时勾选“下次自动登录”后再导入";
}

std::string KeyringLockedText(BrowserKind browser) {
  return BrowserName(browser) + " 的登录由钥匙环加密，钥匙环已锁定：请先解锁钥匙环再导入";
}

std::string TooSlowText() {
  return "读取浏览器的 Cookie 超过 10 秒，已停止：请稍后再试";
}

std::string SessionRefusedText(BrowserKind browser) {
  return "豆瓣不接受从 " + BrowserName(browser) + " 导入的登录：请在浏览器中重新登录豆瓣后再导入";
}

std::string ImportMessage(const BrowserSession& result) {
  const std::string browser = result.toldBy ? BrowserName(*result.toldBy) : "浏览器";
  switch (result.outcome) {
    case ImportOutcome::kSignedIn:
      return SignedInFromBrowserText(SessionUserId(result.session), result.browser, result.profile);
    case ImportOutcome::kNoBrowser:
      return "没有找到 Firefox、Chromium、Google Chrome、Brave、Vivaldi 或 Microsoft Edge "
             "的用户文件夹";
    case ImportOutcome::kNoSession:
      return "浏览器中没有豆瓣的登录：请先在浏览器中登录豆瓣";
    case ImportOutcome::kExpired:
      return browser + " 中豆瓣的登录已过期：请在浏览器中重新登录豆瓣";
    case ImportOutcome::kSessionOnly:
      return SessionOnlyText();
    case ImportOutcome::kUnknownEncryption:
      return browser + " 用无法识别的方式加密了豆瓣的登录：请复制 Cookie 粘贴登录";
    case ImportOutcome::kKeyringMissing:
      return browser + " 的登录已加密，但钥匙环中找不到它的密钥：请复制 Cookie 粘贴登录";
    case ImportOutcome::kKeyringLocked:
      return KeyringLockedText(result.toldBy.value_or(BrowserKind::kChromium));
    case ImportOutcome::kKeyringUnanswered:
      return "钥匙环没有及时回答（也许正等你允许读取）：允许后再导入";
    case ImportOutcome::kTimedOut:
      return TooSlowText();
    case ImportOutcome::kCancelled:
      return "已取消从浏览器导入登录";
    case ImportOutcome::kNoScratch:
      return "无法建立临时文件夹，没有读取浏览器的 Cookie";
  }
  return {};
}

std::string LookedPlacesText(const BrowserSession& result, const std::string& home) {
  std::string text;
  for (const PlaceLooked& place : result.looked) {
    if (!text.empty()) text += "\n";
    text += BrowserName(place.browser) + "（" + ShownPath(place.path, home) + "）：" +
            FindingText(place.finding);
  }
  return text;
}

}  // namespace orvane
