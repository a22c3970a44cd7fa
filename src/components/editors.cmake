# Data-entry components: gradient, panel, calendar, calculator, typed edit, lookup combo.
list(APPEND QV_COMPONENTS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Gradient.h
    ${CMAKE_CURRENT_LIST_DIR}/Gradient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VekPanel.h
    ${CMAKE_CURRENT_LIST_DIR}/VekPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Calculator.h
    ${CMAKE_CURRENT_LIST_DIR}/Calculator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Calendar.h
    ${CMAKE_CURRENT_LIST_DIR}/Calendar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VekEdit.h
    ${CMAKE_CURRENT_LIST_DIR}/VekEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LookupCombo.h
    ${CMAKE_CURRENT_LIST_DIR}/LookupCombo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormControls.h
    ${CMAKE_CURRENT_LIST_DIR}/FormControls.cpp
)
