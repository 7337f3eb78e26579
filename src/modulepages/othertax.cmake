# The other-tax page: other-tax channels and the portable device's tax programs as tiles.
target_sources(modulepages PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_OtherTaxSoft.cpp
)
target_link_libraries(modulepages PUBLIC views PRIVATE ${CMAKE_DL_LIBS})
