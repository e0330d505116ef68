// Binding to NX at start-up, the menu actions, and the handlers that record
// what changed in NX between two sends.
#include <cstdio>
#include <exception>
#include <iostream>

#include <NXOpen/Assemblies_Component.hxx>
#include <NXOpen/BasePart.hxx>
#include <NXOpen/ListingWindow.hxx>
#include <NXOpen/MenuBar_MenuBarManager.hxx>
#include <NXOpen/NXException.hxx>
#include <NXOpen/NXMessageBox.hxx>
#include <NXOpen/Session.hxx>
#include <NXOpen/UI.hxx>
#include <NXOpen/UserDefinedObjects_UserDefinedClass.hxx>
#include <NXOpen/UserDefinedObjects_UserDefinedClassManager.hxx>
#include <NXOpen/UserDefinedObjects_UserDefinedEvent.hxx>
#include <uf.h>

#include "PluginConstants.h"
#include "QuorvexApplication.h"

namespace {

typedef NXOpen::MenuBar::MenuBarManager::CallbackStatus CallbackStatus;

// Ends the NXException path of the start-up and update handlers in this file: the error goes to
// the process's error stream, with no dialog, and the handler then returns normally.
void reportToStandardError(const NXOpen::NXException& e) {
    std::cerr << "Caught exception" << e.Message() << std::endl;
}

// The render and update actions. NX must never see an exception from a menu
// button, and the set of modified names is emptied whatever happened.
CallbackStatus runMenuExport(QuorvexApplication& app, ExportMode mode) {
    // Stays false when runExport throws, so NX gets CallbackStatusError for an exception just as
    // for a plain false answer.
    bool done = false;
    try {
        done = app.runExport(mode);
    } catch (const std::exception& e) {
        // Showing the box is itself an NX call that can throw. The inner catch swallows that,
        // since an exception from here would pass the outer handlers and reach NX.
        try {
            theUI->NXMessageBox()->Show(kPluginTitle, NXOpen::NXMessageBox::DialogTypeError, e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    // Must stay behind both catch blocks, not inside the try: a failed export drops its names too,
    // and the next one starts from names recorded after this point.
    app.modifiedNames.clear();
    return done ? NXOpen::MenuBar::MenuBarManager::CallbackStatusContinue
                : NXOpen::MenuBar::MenuBarManager::CallbackStatusError;
}

}  // namespace

// The order matters: the listing window comes from theSession, and registerMenuActions goes
// through theUI. An NXException skips the remaining steps but leaves what was already set in
// place.
void QuorvexApplication::startUp() {
    try {
        theSession = NXOpen::Session::GetSession();
        theUI = NXOpen::UI::GetUI();
        const int code = UF_initialize();
        // UF_initialize reports failure by a non-zero code. Turning it into an NXException leads
        // it to the catch below, so neither menu actions nor the update class are registered.
        if (code != 0) throw NXOpen::NXException::Create(code);
        if (theListingWindow == nullptr) theListingWindow = theSession->ListingWindow();
        registerMenuActions();
        NXOpen::UserDefinedObjects::UserDefinedClassManager* manager = theSession->UserDefinedClassManager();
        // Without a manager the menu actions still stand; only the update class and its handlers
        // are left out.
        if (manager != nullptr) {
            updateObjectClass = manager->CreateUserDefinedObjectClass("Quorvex_Update_UDO", "Quorvex Update UDO");
            updateObjectClass->SetAllowQueryClassFromName(
                NXOpen::UserDefinedObjects::UserDefinedClass::AllowQueryClassOnAndShared);
            // Both handlers are bound to this object, so it has to live as long as NX may call
            // them.
            updateObjectClass->AddDisplayHandler(NXOpen::make_callback(this, &QuorvexApplication::udoDisplayCallback));
            updateObjectClass->AddUpdateHandler(NXOpen::make_callback(this, &QuorvexApplication::udoUpdateCallback));
        }
    } catch (const NXOpen::NXException& e) {
        reportToStandardError(e);
    }
}

void QuorvexApplication::registerMenuActions() {
    // A repeated start-up must not add the actions twice. The flag is set only after the whole
    // table went through, so an exception midway leaves it 0.
    if (menuActionsRegistered != 0) return;
    struct Action {
        const char* format;
        NXOpen::MenuBar::MenuBarManager::CallbackStatus (QuorvexApplication::*handler)(
            NXOpen::MenuBar::MenuButtonEvent*);
    };
    // The %d takes kRendererMajor: a major of 8 would give QUORVEX8_RENDER. The names must match
    // the button names of the menu.
    const Action actions[] = {
        {"QUORVEX%d_RENDER", &QuorvexApplication::renderCallback},
        {"QUORVEX%d_UPDATE", &QuorvexApplication::updateCallback},
        {"QUORVEX%d_MANUAL_UPDATE", &QuorvexApplication::manualUpdateCallback},
        {"QUORVEX%d_SETTINGS", &QuorvexApplication::settingsCallback},
    };
    try {
        NXOpen::MenuBar::MenuBarManager* manager = theUI->MenuBarManager();
        for (const Action& action : actions) {
            char name[64];
            std::snprintf(name, sizeof name, action.format, kRendererMajor);
            manager->AddMenuAction(name, NXOpen::make_callback(this, action.handler));
        }
        menuActionsRegistered = 1;
    } catch (const NXOpen::NXException& e) {
        reportToStandardError(e);
    }
}

CallbackStatus QuorvexApplication::renderCallback(NXOpen::MenuBar::MenuButtonEvent*) {
    return runMenuExport(*this, ExportRender);
}

CallbackStatus QuorvexApplication::updateCallback(NXOpen::MenuBar::MenuButtonEvent*) {
    return runMenuExport(*this, ExportUpdate);
}

// Records the leaf name in UTF-8, the same form in which SceneTranslator::walkComponent looks a
// part up.
void QuorvexApplication::partModifiedCallback(NXOpen::BasePart* part) {
    modifiedNames.insert(part->Leaf().GetUTF8Text());
}

int QuorvexApplication::udoDisplayCallback(NXOpen::UserDefinedObjects::UserDefinedDisplayEvent*) { return 0; }

int QuorvexApplication::udoUpdateCallback(NXOpen::UserDefinedObjects::UserDefinedLinkEvent* event) {
    try {
        NXOpen::NXObject* object = event->AssociatedObject();
        // A link may have no object: the walk stores such a link when a prototype is visited
        // without an NX component.
        if (object == nullptr) return 0;
        auto* component = dynamic_cast<NXOpen::Assemblies::Component*>(object);
        if (component == nullptr) return 0;
        modifiedNames.insert(component->DisplayName().GetUTF8Text());
    } catch (const NXOpen::NXException& e) {
        reportToStandardError(e);
    }
    return 0;
}
