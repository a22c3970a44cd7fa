# List grid with user menu, its popup, export and its find, sort and zoom windows.
list(APPEND QV_COMPONENTS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataSetModel.h ${CMAKE_CURRENT_LIST_DIR}/DataSetModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VekGridMenu.h ${CMAKE_CURRENT_LIST_DIR}/VekGridMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridPopup.h ${CMAKE_CURRENT_LIST_DIR}/GridPopup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridExport.h ${CMAKE_CURRENT_LIST_DIR}/GridExport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridWindows.h ${CMAKE_CURRENT_LIST_DIR}/GridWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VekGrid.h ${CMAKE_CURRENT_LIST_DIR}/VekGrid.cpp)
