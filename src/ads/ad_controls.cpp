/*
 * Each button action looks up the current AdManager when pressed, so no pointer outlives a scene
 * load; with no manager it does nothing. Scene data reaches the methods through their reflected
 * names.
 */
#include "src/ads/ad_controls.h"

#include "src/ads/ad_manager.h"

void AdControls::ToggleBannerVisibility() {
    if (AdManager* a = AdManager::Instance) a->ToggleBannerVisibility();
}
void AdControls::HideBannerAd() {
    if (AdManager* a = AdManager::Instance) a->HideBannerAd();
}
void AdControls::ToggleMRecVisibility() {
    if (AdManager* a = AdManager::Instance) a->ToggleMRecVisibility();
}

REFLECT_COMPONENT(AdControls) {
    t.Doc("Lets scene buttons reach the surviving AdManager.");
    t.Method("ToggleBannerVisibility", &AdControls::ToggleBannerVisibility);
    t.Method("HideBannerAd", &AdControls::HideBannerAd);
    t.Method("ToggleMRecVisibility", &AdControls::ToggleMRecVisibility);
}
