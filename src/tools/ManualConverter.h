#pragma once

#include "affiliate/PoolEntryPreparer.h"
#include "compose/PictureService.h"

#include <string>
#include <string_view>

class ActivityLog;
class ActivityPromotion;
class AllianceSession;
class AppPaths;
class MessageComposer;
class PoolRows;
class Random;
class SettingsStore;
class TopApiClient;
class Waiter;
struct ServiceConfig;

// The manual assistant's conversion of a pasted deal: the link resolver, the converter and the
// entry preparer built around the waiter of each run, so that a stopped run ends them.
class ManualConverter {
public:
    struct Deps {
        const ServiceConfig& services;
        const AppPaths& paths;
        const SettingsStore& settings;
        PoolRows& pool;
        TopApiClient& api;
        AllianceSession& alliance;
        const MessageComposer& composer;
        PictureServiceMaker pictures;
        const ActivityPromotion& promotion;
        ActivityLog& log;
        Random& random;
    };

    struct Result {
        ManualConversion conversion;
        // The QR price poster drawn from the converted product when one was asked for; "" when
        // none was asked for or it could not be drawn.
        std::string poster;
    };

    explicit ManualConverter(Deps deps);

    // pictures: image markup lines of the deal's own pictures.
    Result convert(std::string_view dealText, std::string_view pictures, bool withPoster, Waiter& waiter);

private:
    Deps m_deps;
};
