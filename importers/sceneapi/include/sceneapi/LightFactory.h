// The source of the one scene interface a wrapper writes to.
#pragma once

class tavScene_api;

namespace tav {

class tavSceneapi_oo;

class LightFactory {
public:
    virtual ~LightFactory() = 0;
    // The scene interface; null when the factory has none.
    virtual tavScene_api* get_api() = 0;
    // Called once by a wrapper right after it took a non-null interface,
    // before the wrapper writes anything itself.
    virtual void attach(tavSceneapi_oo* wrapper) = 0;
    // Ends the interface and releases what the factory opened.
    virtual void detach() = 0;
};

inline LightFactory::~LightFactory() {}

}  // namespace tav
