// Thrown by a stand-in of a part of the game that is not built yet when a
// script step, an option or a scenario needs it. The caller names what asked:
// "Script step 'SPLIT_JOIN' needs the race session, which is not available in
// this build".
#pragma once
#include <stdexcept>
#include <string>

namespace ks {

class NotInBuild : public std::runtime_error {
public:
    explicit NotInBuild(const char* owner)
        : std::runtime_error(std::string(owner) + " is not available in this build"), owner_(owner) {}
    const char* Owner() const { return owner_; }

private:
    const char* owner_;
};

// "<what> needs <owner>, which is not available in this build".
inline std::string NotInBuildMessage(const std::string& what, const NotInBuild& missing) {
    return what + " needs " + missing.Owner() + ", which is not available in this build";
}

} // namespace ks
