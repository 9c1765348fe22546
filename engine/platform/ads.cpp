/*
 * Holds the one ad mediation of the process and gives ad kinds and errors their text. The
 * mediation sits in a function-local static that is empty until SetMediation fills it. One error
 * table serves both directions of lookup, so a name that was written out can be read back.
 */
#include "engine/platform/ads.h"

namespace engine {
namespace {
std::unique_ptr<AdMediation>& Slot() {
    static std::unique_ptr<AdMediation> s;
    return s;
}

struct ErrorName {
    AdError error;
    const char* name;
};
constexpr ErrorName kErrors[] = {
    {AdError::Unspecified, "Unspecified"},       {AdError::NoFill, "NoFill"},
    {AdError::NetworkError, "NetworkError"},     {AdError::NetworkTimeout, "NetworkTimeout"},
    {AdError::InternalError, "InternalError"},   {AdError::NotReady, "NotReady"},
    {AdError::AlreadyShowing, "AlreadyShowing"},
};
}  // namespace

const char* AdKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial: return "Interstitial";
        case AdKind::Rewarded: return "Rewarded";
        case AdKind::AppOpen: return "AppOpen";
        case AdKind::Banner: return "Banner";
        case AdKind::MRec: return "MRec";
    }
    return "Unknown";
}

const char* AdErrorName(AdError error) {
    for (const ErrorName& e : kErrors)
        if (e.error == error) return e.name;
    // Reached for a value outside the table.
    return "Unspecified";
}

// The match is exact and case-sensitive; without one, `out` keeps its old value.
bool AdErrorFromName(std::string_view name, AdError& out) {
    for (const ErrorName& e : kErrors)
        if (name == e.name) {
            out = e.error;
            return true;
        }
    return false;
}

AdMediation* Ads::mediation() { return Slot().get(); }
void Ads::SetMediation(std::unique_ptr<AdMediation> mediation) { Slot() = std::move(mediation); }

}  // namespace engine
