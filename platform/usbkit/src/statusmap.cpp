/*
 * Translates libusb's function results and the final status of asynchronous transfers into the
 * kit's Status. Neither function keeps state, and a code without a case of its own still becomes a
 * failure.
 */
#include "statusmap.h"

namespace usbkit {

Status statusFromLibusbError(int error) {
  if (error >= 0) {
    return kOk;
  }
  switch (error) {
    case LIBUSB_ERROR_IO:
      return kIoError;
    case LIBUSB_ERROR_INVALID_PARAM:
      return kInvalidParameter;
    case LIBUSB_ERROR_ACCESS:
      return kAccessDenied;
    case LIBUSB_ERROR_NO_DEVICE:
      return kDeviceGone;
    case LIBUSB_ERROR_NOT_FOUND:
      return kNotAvailable;
    case LIBUSB_ERROR_BUSY:
      return kInUse;
    case LIBUSB_ERROR_TIMEOUT:
      return kTimeout;
    // The device sent more than the buffer could take; a finished transfer reports the same
    // condition as kMoreData too.
    case LIBUSB_ERROR_OVERFLOW:
      return kMoreData;
    case LIBUSB_ERROR_PIPE:
      return kStalled;
    case LIBUSB_ERROR_INTERRUPTED:
      return kAborted;
    case LIBUSB_ERROR_NO_MEM:
      return kNoMemory;
    case LIBUSB_ERROR_NOT_SUPPORTED:
      return kNotSupported;
    default:
      return kFailed;
  }
}

Status statusFromTransferStatus(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return kOk;
    case LIBUSB_TRANSFER_TIMED_OUT:
      return kTimeout;
    case LIBUSB_TRANSFER_CANCELLED:
      return kAborted;
    case LIBUSB_TRANSFER_STALL:
      return kStalled;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return kDeviceGone;
    case LIBUSB_TRANSFER_OVERFLOW:
      return kMoreData;
    // Shares the default branch, so an unlisted transfer status is reported as kIoError, not as
    // kFailed.
    case LIBUSB_TRANSFER_ERROR:
    default:
      return kIoError;
  }
}

}  // namespace usbkit
