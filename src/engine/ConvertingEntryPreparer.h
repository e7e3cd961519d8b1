#pragma once

#include "compose/PictureService.h"
#include "engine/EntryPreparer.h"

class ActivityLog;
class ActivityPromotion;
class AllianceSession;
class AppPaths;
class MessageComposer;
class PoolRows;
class Random;
class SettingsStore;
class TopApiClient;
struct ServiceConfig;

// The engine's preparer: the link resolver, the converter and the entry preparer of the
// affiliate module, built around the waiter of each call so that a stopped run ends them.
class ConvertingEntryPreparer : public EntryPreparer {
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

    explicit ConvertingEntryPreparer(Deps deps);
    PreparedEntry prepare(const PrepareRequest& request, Waiter& waiter) override;

private:
    Deps m_deps;
};
