// SearchPrefixes: the places each launcher keeps prefixes, in a fixed
// order, then each distinct prefix's user.reg read for the game's key.
#include "linux_program/search/prefix_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "linux_program/registry/text.h"
#include "linux_program/registry/user_reg_scan.h"
#include "linux_program/search/launcher_records.h"
#include "linux_program/search/steam_vdf.h"

namespace linux_program {
namespace {

// A launcher's record is a few kilobytes; a larger file is none.
constexpr size_t kMaxRecordBytes = 1 << 20;

struct Candidate {
  std::string path;
  const char* launcher;
};

// What a path the search meets is.
enum class PathKind { Directory, None, Unexaminable };

// Where nothing is, or something that is no directory, the launcher keeps
// nothing either; any other error leaves the place unexamined.
bool NothingThere(int error) { return error == ENOENT || error == ENOTDIR; }

class Search {
 public:
  Search(const SearchRoots& roots, PrefixSearch* result) : roots_(roots), result_(result) {}

  void Add(const std::string& path, const char* launcher) {
    candidates_.push_back({path, launcher});
  }

  // A record that names a prefix: the prefix, if it is there.
  void AddNamed(const std::string& record, const std::string& named, const char* launcher) {
    const std::string path = Expand(named);
    if (NamesDirectory(record, path, named, "")) Add(path, launcher);
  }

  // Whether the directory `path` that `record` names (as `named`, the
  // `what` it is) is there; a line when it is not, or cannot be examined.
  bool NamesDirectory(const std::string& record, const std::string& path, const std::string& named,
                      const std::string& what) {
    if (path.empty() || path[0] != '/') {
      Skip(record, "names " + what + "\"" + named + "\", which is no absolute path");
      return false;
    }
    switch (Kind(path)) {
      case PathKind::Directory:
        return true;
      case PathKind::None:
        Skip(record, "names " + what + path + ", which is no directory");
        break;
      case PathKind::Unexaminable:
        break;
    }
    return false;
  }

  // Every directory in `dir` as a prefix of `launcher`.
  void AddEach(const std::string& dir, const char* launcher) {
    for (const std::string& name : Entries(dir, "")) Add(dir + "/" + name, launcher);
  }

  // The whole file at `path`, or false: silently when there is none, with a
  // line when it cannot be read or is no record.
  bool ReadRecord(const std::string& path, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      if (!NothingThere(errno)) Unexamined(path, "cannot be read", errno);
      return false;
    }
    std::string why;
    int error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      error = errno;
    } else if (!S_ISREG(st.st_mode)) {
      why = "is not a regular file";
    } else if (static_cast<size_t>(st.st_size) > kMaxRecordBytes) {
      why = "is larger than 1 MiB";
    } else {
      text->clear();
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > kMaxRecordBytes) {
          why = "is larger than 1 MiB";
          break;
        }
      }
    }
    close(fd);
    if (error != 0) Unexamined(path, "cannot be read", error);
    if (!why.empty()) Skip(path, why);
    return error == 0 && why.empty();
  }

  void Skip(const std::string& what, const std::string& why) {
    Say(what + ": " + why + "; skipped", &result_->skipped);
  }

  // A place the game may be in, which could not be looked into.
  void Unexamined(const std::string& path, const char* what, int error) {
    Say(path + ": " + what + ": " + std::strerror(error), &result_->unexamined);
  }

  // Each candidate that is a directory not seen before, looked into.
  void Finish(const std::string& keyPath) {
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const Candidate& candidate : candidates_) {
      struct stat st;
      if (stat(candidate.path.c_str(), &st) != 0) {
        if (!NothingThere(errno)) Unexamined(candidate.path, "cannot be examined", errno);
        continue;
      }
      if (!S_ISDIR(st.st_mode) || !seen.insert({st.st_dev, st.st_ino}).second) continue;
      const std::string userReg = candidate.path + "/user.reg";
      std::string directory, problem;
      const UserRegScan scan = ScanUserReg(userReg, keyPath, &directory, &problem);
      if (scan == UserRegScan::NoFile) continue;
      ++result_->prefixes;
      if (scan == UserRegScan::NoRegistry) Skip(userReg, problem);
      if (scan == UserRegScan::Unreadable) Say(userReg + ": " + problem, &result_->unexamined);
      if (scan != UserRegScan::HasKey) continue;
      std::string utf8;
      Cp932ToUtf8Replacing(directory, &utf8);
      result_->found.push_back({candidate.path, candidate.launcher, utf8});
    }
  }

  // The names in `dir` that end in `suffix`, sorted; none, with a line,
  // when it cannot be listed.
  std::vector<std::string> Entries(const std::string& dir, const char* suffix) {
    std::vector<std::string> names;
    DIR* stream = opendir(dir.c_str());
    if (!stream) {
      if (!NothingThere(errno)) Unexamined(dir, "cannot be listed", errno);
      return names;
    }
    const size_t length = std::strlen(suffix);
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(stream);
      if (!entry) {
        if (errno != 0) Unexamined(dir, "cannot be listed", errno);
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name.size() <= length ||
          name.compare(name.size() - length, length, suffix) != 0) {
        continue;
      }
      names.push_back(name);
    }
    closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Whether `path` is a directory; a line when it cannot be examined.
  PathKind Kind(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
      return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::None;
    if (NothingThere(errno)) return PathKind::None;
    Unexamined(path, "cannot be examined", errno);
    return PathKind::Unexaminable;
  }

  const SearchRoots& roots() const { return roots_; }

 private:
  // "~/x" as the launchers' own shells and Python would read it.
  std::string Expand(const std::string& path) const {
    if (path == "~") return roots_.home;
    if (path.compare(0, 2, "~/") == 0) return roots_.home + path.substr(1);
    return path;
  }

  // Each line once, however many records lead to it.
  void Say(const std::string& line, std::vector<std::string>* lines) {
    if (said_.insert(line).second) lines->push_back(line);
  }

  const SearchRoots& roots_;
  PrefixSearch* result_;
  std::vector<Candidate> candidates_;
  std::set<std::string> said_;
};

// Lutris: a YAML file per game, named after the game's slug and a time
// ("plovik-1700000000.yml"), native or the Flatpak's; a game without a
// prefix of its own has Lutris's default one, ~/Games/<slug>.
void Lutris(Search* search) {
  const SearchRoots& roots = search->roots();
  const std::string flatpak = roots.home + "/.var/app/net.lutris.Lutris";
  for (const std::string& dir :
       {roots.configHome + "/lutris/games", roots.dataHome + "/lutris/games",
        flatpak + "/config/lutris/games", flatpak + "/data/lutris/games"}) {
    for (const std::string& name : search->Entries(dir, ".yml")) {
      const std::string record = dir + "/" + name;
      std::string text, prefix, problem;
      if (!search->ReadRecord(record, &text)) continue;
      if (!LutrisGamePrefix(text, &prefix, &problem)) {
        search->Skip(record, problem);
      } else if (!prefix.empty()) {
        search->AddNamed(record, prefix, "Lutris");
      } else {
        std::string slug = name.substr(0, name.size() - 4);
        const size_t dash = slug.rfind('-');
        if (dash != std::string::npos && dash + 1 < slug.size() &&
            slug.find_first_not_of("0123456789", dash + 1) == std::string::npos) {
          slug.resize(dash);
        }
        search->Add(roots.home + "/Games/" + slug, "Lutris");
      }
    }
  }
}

// Bottles: a directory per bottle in its own data directory (native or
// the Flatpak's), or in the custom path its data.yml names.
void Bottles(Search* search) {
  const SearchRoots& roots = search->roots();
  for (const std::string& base : {roots.dataHome + "/bottles",
                                  roots.home + "/.var/app/com.usebottles.bottles/data/bottles"}) {
    std::string text, custom, problem;
    const std::string record = base + "/data.yml";
    if (search->ReadRecord(record, &text)) {
      if (!BottlesCustomPath(text, &custom, &problem)) {
        search->Skip(record, problem);
      } else if (!custom.empty() && search->NamesDirectory(record, custom, custom, "")) {
        search->AddEach(custom, "Bottles");
      }
    }
    search->AddEach(base + "/bottles", "Bottles");
  }
}

// Steam: Proton's prefix of each game, compatdata/<appid>/pfx, in every
// library of every Steam installation (native or the Flatpak's), as its
// libraryfolders.vdf lists them.
void Steam(Search* search) {
  const SearchRoots& roots = search->roots();
  std::vector<std::string> libraries;
  // ~/.steam/steam is Steam's link to where it is installed (Debian's
  // package installs it in ~/.steam/debian-installation): each
  // installation, and each library, is read once, by its own path first,
  // however often a file lists it.
  std::set<std::pair<dev_t, ino_t>> installations, seen;
  std::set<std::string> listedOnce;
  for (const std::string& steam :
       {roots.dataHome + "/Steam", roots.home + "/.local/share/Steam",
        roots.home + "/.steam/debian-installation", roots.home + "/.steam/steam",
        roots.home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    struct stat st;
    if (search->Kind(steam) != PathKind::Directory || stat(steam.c_str(), &st) != 0 ||
        !installations.insert({st.st_dev, st.st_ino}).second) {
      continue;
    }
    libraries.push_back(steam);
    const std::string record = steam + "/steamapps/libraryfolders.vdf";
    std::string text, problem;
    std::vector<std::string> listed;
    if (!search->ReadRecord(record, &text)) continue;
    if (!SteamLibraryPaths(text, &listed, &problem)) {
      search->Skip(record, problem);
      continue;
    }
    for (const std::string& library : listed) {
      if (listedOnce.insert(library).second &&
          search->NamesDirectory(record, library, library, "the library ")) {
        libraries.push_back(library);
      }
    }
  }
  for (const std::string& library : libraries) {
    struct stat st;
    if (stat(library.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
    const std::string compatdata = library + "/steamapps/compatdata";
    for (const std::string& app : search->Entries(compatdata, "")) {
      search->Add(compatdata + "/" + app + "/pfx", "Steam");
    }
  }
}

// Heroic: its prefixes directory (~/Games/Heroic/Prefixes/<game>, newer
// versions .../Prefixes/default/<game>), and the prefix each game's
// configuration names (native or the Flatpak's).
void Heroic(Search* search) {
  const SearchRoots& roots = search->roots();
  const std::string prefixes = roots.home + "/Games/Heroic/Prefixes";
  for (const std::string& name : search->Entries(prefixes, "")) {
    search->Add(prefixes + "/" + name, "Heroic");
    search->AddEach(prefixes + "/" + name, "Heroic");
  }
  for (const std::string& dir :
       {roots.configHome + "/heroic/GamesConfig",
        roots.home + "/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
    for (const std::string& name : search->Entries(dir, ".json")) {
      const std::string record = dir + "/" + name;
      std::string text, problem;
      std::vector<std::string> named;
      if (!search->ReadRecord(record, &text)) continue;
      if (!HeroicWinePrefixes(text, &named, &problem)) {
        search->Skip(record, problem);
        continue;
      }
      for (const std::string& prefix : named) search->AddNamed(record, prefix, "Heroic");
    }
  }
}

}  // namespace

SearchRoots RootsFor(const Settings& settings) {
  SearchRoots roots;
  if (settings.home && !settings.home->empty()) {
    roots.home = *settings.home;
  } else if (const passwd* entry = getpwuid(getuid())) {
    roots.home = entry->pw_dir ? entry->pw_dir : "";
  }
  roots.home = WithoutTrailingSlashes(roots.home);
  const std::optional<std::string>& config = settings.configHome;
  const std::optional<std::string>& data = settings.dataHome;
  roots.configHome = config && (*config)[0] == '/' ? *config : roots.home + "/.config";
  roots.dataHome = data && (*data)[0] == '/' ? *data : roots.home + "/.local/share";
  return roots;
}

void SearchPrefixes(const SearchRoots& roots, const std::string& keyPath, PrefixSearch* result) {
  *result = PrefixSearch();
  Search search(roots, result);
  // Wine's own default, where WINEPREFIX is unset.
  search.Add(roots.home + "/.wine", "Wine");
  Lutris(&search);
  Bottles(&search);
  Steam(&search);
  Heroic(&search);
  search.AddEach(roots.home + "/.PlayOnLinux/wineprefix", "PlayOnLinux");
  search.AddEach(roots.home + "/.cxoffice", "CrossOver");
  search.Finish(keyPath);
}

std::string Incomplete(const PrefixSearch& search) {
  const size_t found = search.found.size(), unexamined = search.unexamined.size();
  return "the game is in " + (found == 0 ? std::string("no") : std::to_string(found)) +
         (found == 1 ? " Wine prefix" : " Wine prefixes") + " the program could examine, and " +
         std::to_string(unexamined) + (unexamined == 1 ? " place" : " places") +
         " could not be examined";
}

std::string WhereSearched(const SearchRoots& roots, const PrefixSearch& search) {
  return "no Wine prefix holds the game: looked in " + roots.home +
         "/.wine and where Lutris, Bottles, Steam (Proton), Heroic, PlayOnLinux and CrossOver "
         "keep prefixes (" +
         std::to_string(search.prefixes) + (search.prefixes == 1 ? " prefix" : " prefixes") +
         " found, none with the game)";
}

}  // namespace linux_program
