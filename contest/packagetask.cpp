#include "packagetask.h"

#include <filesystem>

#include "numbers.h"
#include "refusal.h"
#include "runlimits.h"
#include "stop.h"

// The package library's six decimals (contest/scores.h is the kit checkers' score lines).
#include "../package/scores.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <dirent.h>
#include <sys/stat.h>

namespace contest {

namespace {

bool isDirectoryAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long settingOf(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    std::optional<int32_t> value = kit::parseInteger(text);
    if (!value || *value < 1) kit::refuseUsage(std::string("Valoare nepermisa pentru ") + name + ": \"" + text + "\"");
    return *value;
}

// The limits a run of the box can be given at most (runlimits.h): a package asking for more is
// refused, naming the key.
void checkRunLimits(const PackageTask& package, const std::string& folder) {
    const kitpackage::Limits& limits = package.config.limits;
    std::string file = folder + "/" + PackageConfigFile;
    auto most = [&](const char* key, bool over, const std::string& bound) {
        if (over) throw kitpackage::PackageRefusal(file, key, "cere mai mult decat da trusa unei rulari (" + bound + ")");
    };
    most("limits.time_limit", cpuLimitMs(package) > kit::MostCpuMs, kit::formatInteger(kit::MostCpuMs / 1000) + " s");
    most("limits.validation_time", limits.validationSeconds * 1000 > kit::MostCpuMs,
         kit::formatInteger(kit::MostCpuMs / 1000) + " s");
    most("limits.memory", limits.memoryMiB > kit::MostMemoryMib, kit::formatInteger(kit::MostMemoryMib) + " MiB");
    most("limits.validation_memory", limits.validationMiB > kit::MostMemoryMib, kit::formatInteger(kit::MostMemoryMib) + " MiB");
    most("limits.output", limits.outputMiB > kit::MostOutputMib, kit::formatInteger(kit::MostOutputMib) + " MiB");
    most("limits.validation_output", limits.validationOutputMiB > kit::MostOutputMib,
         kit::formatInteger(kit::MostOutputMib) + " MiB");
}

}  // namespace

bool isPackageFolder(const std::string& folder) {
    struct stat st {};
    return isDirectoryAt(folder) && ::stat((folder + "/" + PackageConfigFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

kitpackage::KitLimits packageKitLimits(const CompileLimits& compile) {
    kitpackage::KitLimits limits;
    limits.memoryMiB = settingOf("KIT_PACKAGE_MEMORY_MIB", limits.memoryMiB);
    limits.compilationSeconds = compile.seconds;
    limits.compilationMiB = compile.memoryMib;
    return limits;
}

std::vector<std::string> packageFolders(const std::string& contestFolder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(contestFolder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "contestants") continue;
        if (isPackageFolder(contestFolder + "/" + name)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The included files go into the box beside a source: plain files and folders only, so that no
// link brings in a file from outside the package.
void checkIncludedFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::string include = folder + "/include";
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(include, error))) {
        if (fs::is_symlink(fs::symlink_status(include, error))) {
            throw kitpackage::PackageRefusal(include, "", "este o legatura; fisierele incluse trebuie sa fie in pachet");
        }
        return;
    }
    for (auto it = fs::recursive_directory_iterator(include); it != fs::recursive_directory_iterator(); ++it) {
        fs::file_status status = it->symlink_status();
        if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
            throw kitpackage::PackageRefusal(it->path().string(), "",
                                             "nu este un fisier obisnuit sau un folder (legaturile nu se iau)");
        }
    }
}

std::shared_ptr<const PackageTask> readPackageTask(const std::string& folder, const kitpackage::KitLimits& limits) {
    auto package = std::make_shared<PackageTask>();
    package->root = folder;
    package->config = kitpackage::readPackageConfig(folder, folder, limits);
    package->data = kitpackage::readTestData(folder, folder, package->config);
    package->customValidator = isDirectoryAt(folder + "/output_validator");
    checkIncludedFiles(folder);
    checkRunLimits(*package, folder);
    return package;
}

long cpuLimitMs(const PackageTask& package) {
    if (package.config.limits.timeLimitSeconds == 0) return UnknownLimitCapMs;
    mpq_class ms = package.config.limits.timeLimitSeconds * 1000;
    mpz_class whole;
    mpz_cdiv_q(whole.get_mpz_t(), ms.get_num_mpz_t(), ms.get_den_mpz_t());
    return whole.fits_slong_p() ? whole.get_si() : std::numeric_limits<long>::max();
}

std::string timeLimitText(const PackageTask& package) {
    std::string text = kitpackage::sixDecimals(package.config.limits.timeLimitSeconds);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + " s" + (package.limitFound.empty() ? "" : " (" + package.limitFound + ")");
}

}  // namespace contest
