# The quote document: its data without widgets on both engines, then the two shipped
# layouts rendered and compared with their reference pages.
qv_add_test(tst_quotedocdata GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotedocdata.cpp
            LIBS qv_quotedoc qv_server)
