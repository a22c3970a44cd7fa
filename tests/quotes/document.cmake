# The quote document: its data without widgets on both engines, then the two shipped
# layouts rendered and compared with their reference pages.
qv_add_test(tst_quotedocdata GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotedocdata.cpp
            LIBS qv_quotedoc qv_server)
qv_add_test(tst_quotelayouts GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotelayouts.cpp
            LIBS qv_quotedoc qv_report qv_server)
target_compile_definitions(tst_quotelayouts PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
