// Sanitizer settings for programs that run OpenCASCADE's STEP translators
// and its binary document reader.
// OpenCASCADE 7.6 leaks in them (curves copied in GeomConvert_Units and
// ShapeFix_Wire::FixShifted, surfaces and curves made by StepToGeom, the
// translators' static controllers and the application singletons), and the
// binary reader keeps the shapes of the last document it read in a static
// driver (BinMNaming_NamedShapeDriver's shape set) to the end; the
// suppressions name those OpenCASCADE callers only. They match only on whole
// stacks, which the fast unwinder cannot walk through OpenCASCADE's frames.
extern "C" {
const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=10"; }
const char* __lsan_default_suppressions() {
    return "leak:StepToGeom::\n"
           "leak:GeomConvert_Units::DegreeToRadian\n"
           "leak:ShapeFix_Wire::FixShifted\n"
           "leak:STEPControl_Controller::STEPControl_Controller\n"
           "leak:XSAlgo::Init\n"
           "leak:STEPConstruct_ContextTool::GetDefaultAxis\n"
           "leak:XCAFApp_Application::GetApplication\n"
           "leak:TPrsStd_DriverTable::Get\n"
           "leak:BinMNaming_NamedShapeDriver::ShapeSet\n"
           "leak:BinTools_ShapeReader::\n";
}
}
