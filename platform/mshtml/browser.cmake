# The HTML view: CHtmlView over QtWebEngine, the package and built-in URL schemes, trusted
# origins and the page scripts' synchronous channel to the view's dispatch map.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets PrintSupport QuickWidgets)

# the injected script is compiled in as text
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/injected.js)
file(READ ${CMAKE_CURRENT_LIST_DIR}/injected.js praxium_injected_js)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/injected_js.cpp.new
  "extern const char kInjectedScript[];\nconst char kInjectedScript[] = R\"vxjs(${praxium_injected_js})vxjs\";\n")
file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/injected_js.cpp.new ${CMAKE_CURRENT_BINARY_DIR}/injected_js.cpp ONLY_IF_DIFFERENT)

# package folders and their paths, without the engine (also for the fuzz target)
add_library(platform_mshtml_package STATIC ${CMAKE_CURRENT_LIST_DIR}/packagescheme.cpp)
target_link_libraries(platform_mshtml_package PUBLIC platform_mfc platform_win32)

add_library(platform_mshtml_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/origins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webengine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webhost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/htmlview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagedocument.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/injected_js.cpp)
target_link_libraries(platform_mshtml_view
  PUBLIC platform_mshtml_package platform_mshtml_dom platform_mfc_ui platform_com platform_resources platform_win32
  PRIVATE Qt6::Widgets Qt6::WebEngineWidgets Qt6::PrintSupport Qt6::QuickWidgets)
set_target_properties(platform_mshtml_view PROPERTIES AUTOMOC OFF)

if(PRAXIUM_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/browser_tests.cmake)
endif()
