// Stack effects of the instruction codes.
#include "interpreter/stack_effects.h"

#include "interpreter/opcodes.h"

namespace interp {

StackEffect StackEffectOf(int32_t code) {
  using F = FlowKind;
  switch (code) {
    case kNop:
    case kBreak:
    case kVolatile:
    case kConstrained:
    case kTail:
    case kUnaligned:
    case kReadonly:
    case kNo:
      return {0, 0, F::kNext};
    case kLdarg_0:
    case kLdarg_1:
    case kLdarg_2:
    case kLdarg_3:
    case kLdloc_0:
    case kLdloc_1:
    case kLdloc_2:
    case kLdloc_3:
    case kLdarg_S:
    case kLdarga_S:
    case kLdloc_S:
    case kLdloca_S:
    case kLdnull:
    case kLdc_I4_M1:
    case kLdc_I4_0:
    case kLdc_I4_1:
    case kLdc_I4_2:
    case kLdc_I4_3:
    case kLdc_I4_4:
    case kLdc_I4_5:
    case kLdc_I4_6:
    case kLdc_I4_7:
    case kLdc_I4_8:
    case kLdc_I4_S:
    case kLdc_I4:
    case kLdc_I8:
    case kLdc_R4:
    case kLdc_R8:
    case kLdstr:
    case kLdsfld:
    case kLdsflda:
    case kLdtoken:
    case kLdftn:
    case kLdarg:
    case kLdarga:
    case kLdloc:
    case kLdloca:
    case kSizeof:
    case kArglist:
      return {0, 1, F::kNext};
    case kStloc_0:
    case kStloc_1:
    case kStloc_2:
    case kStloc_3:
    case kStarg_S:
    case kStloc_S:
    case kPop:
    case kStsfld:
    case kStarg:
    case kStloc:
    case kInitobj:
      return {1, 0, F::kNext};
    case kDup:
      return {1, 2, F::kNext};
    case kJmp:
      return {0, 0, F::kReturn};
    case kCall:
    case kCallvirt:
    case kNewobj:
    case kCalli:
      return {-1, -1, F::kNext};
    case kRet:
      return {-1, 0, F::kReturn};
    case kBr_S:
    case kBr:
      return {0, 0, F::kBranch};
    case kBrfalse_S:
    case kBrtrue_S:
    case kBrfalse:
    case kBrtrue:
      return {1, 0, F::kCondBranch};
    case kBeq_S:
    case kBge_S:
    case kBgt_S:
    case kBle_S:
    case kBlt_S:
    case kBne_Un_S:
    case kBge_Un_S:
    case kBgt_Un_S:
    case kBle_Un_S:
    case kBlt_Un_S:
    case kBeq:
    case kBge:
    case kBgt:
    case kBle:
    case kBlt:
    case kBne_Un:
    case kBge_Un:
    case kBgt_Un:
    case kBle_Un:
    case kBlt_Un:
      return {2, 0, F::kCondBranch};
    case kSwitch:
      return {1, 0, F::kSwitch};
    case kLdind_I1:
    case kLdind_U1:
    case kLdind_I2:
    case kLdind_U2:
    case kLdind_I4:
    case kLdind_U4:
    case kLdind_I8:
    case kLdind_I:
    case kLdind_R4:
    case kLdind_R8:
    case kLdind_Ref:
    case kNeg:
    case kNot:
    case kConv_I1:
    case kConv_I2:
    case kConv_I4:
    case kConv_I8:
    case kConv_R4:
    case kConv_R8:
    case kConv_U4:
    case kConv_U8:
    case kLdobj:
    case kCastclass:
    case kIsinst:
    case kConv_R_Un:
    case kUnbox:
    case kLdfld:
    case kLdflda:
    case kConv_Ovf_I1_Un:
    case kConv_Ovf_I2_Un:
    case kConv_Ovf_I4_Un:
    case kConv_Ovf_I8_Un:
    case kConv_Ovf_U1_Un:
    case kConv_Ovf_U2_Un:
    case kConv_Ovf_U4_Un:
    case kConv_Ovf_U8_Un:
    case kConv_Ovf_I_Un:
    case kConv_Ovf_U_Un:
    case kBox:
    case kNewarr:
    case kLdlen:
    case kUnbox_Any:
    case kConv_Ovf_I1:
    case kConv_Ovf_U1:
    case kConv_Ovf_I2:
    case kConv_Ovf_U2:
    case kConv_Ovf_I4:
    case kConv_Ovf_U4:
    case kConv_Ovf_I8:
    case kConv_Ovf_U8:
    case kRefanyval:
    case kCkfinite:
    case kMkrefany:
    case kConv_U2:
    case kConv_U1:
    case kConv_I:
    case kConv_Ovf_I:
    case kConv_Ovf_U:
    case kConv_U:
    case kLdvirtftn:
    case kLocalloc:
    case kRefanytype:
      return {1, 1, F::kNext};
    case kStind_Ref:
    case kStind_I1:
    case kStind_I2:
    case kStind_I4:
    case kStind_I8:
    case kStind_R4:
    case kStind_R8:
    case kStind_I:
    case kStfld:
    case kStobj:
    case kCpobj:
      return {2, 0, F::kNext};
    case kAdd:
    case kSub:
    case kMul:
    case kDiv:
    case kDiv_Un:
    case kRem:
    case kRem_Un:
    case kAnd:
    case kOr:
    case kXor:
    case kShl:
    case kShr:
    case kShr_Un:
    case kLdelema:
    case kLdelem_I1:
    case kLdelem_U1:
    case kLdelem_I2:
    case kLdelem_U2:
    case kLdelem_I4:
    case kLdelem_U4:
    case kLdelem_I8:
    case kLdelem_I:
    case kLdelem_R4:
    case kLdelem_R8:
    case kLdelem_Ref:
    case kLdelem_Any:
    case kAdd_Ovf:
    case kAdd_Ovf_Un:
    case kMul_Ovf:
    case kMul_Ovf_Un:
    case kSub_Ovf:
    case kSub_Ovf_Un:
    case kCeq:
    case kCgt:
    case kCgt_Un:
    case kClt:
    case kClt_Un:
      return {2, 1, F::kNext};
    case kStelem_I:
    case kStelem_I1:
    case kStelem_I2:
    case kStelem_I4:
    case kStelem_I8:
    case kStelem_R4:
    case kStelem_R8:
    case kStelem_Ref:
    case kStelem_Any:
    case kCpblk:
    case kInitblk:
      return {3, 0, F::kNext};
    case kThrow:
      return {1, 0, F::kThrow};
    case kRethrow:
      return {0, 0, F::kThrow};
    case kEndfinally:
      return {0, 0, F::kEndHandler};
    case kEndfilter:
      return {1, 0, F::kEndHandler};
    case kLeave:
    case kLeave_S:
      return {0, 0, F::kLeave};
    default:
      return {0, 0, F::kThrow};
  }
}

}  // namespace interp
