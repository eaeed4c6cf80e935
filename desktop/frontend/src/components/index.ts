// Shared presentational components and constants. They hold no application state and call no
// command; texts are translated by the caller or looked up by key here.
export {
  SEVERITY_ORDER,
  STATUS_ORDER,
  CLOSED_STATUSES,
  SEVERITY_ICONS,
  SEVERITY_COLORS,
  isSeverity,
  isStatus,
  type Severity,
  type Status,
} from "./constants";
export { joinClasses } from "./joinClasses";
export { focusInSight, keepInSight } from "./keepInSight";
export { fitAcross, roomAcross, type Across } from "./listPlacement";
export { useFollowButton } from "./followButton";
export { PointerProvider, usePointerMoved, type PointerWatch } from "./pointer";
export { cutShort, visibleText } from "./visibleText";
export {
  Button,
  IconButton,
  type ButtonProps,
  type ButtonVariant,
  type ButtonSize,
  type IconButtonProps,
} from "./Button";
export { Card, StatCard, type CardProps, type StatCardProps } from "./Card";
export {
  SeverityBadge,
  StatusBadge,
  Tag,
  RiskMeter,
  type SeverityBadgeProps,
  type TagProps,
  type TagTone,
  type RiskMeterProps,
} from "./badges";
export {
  PageHeader,
  EmptyState,
  Skeleton,
  Kbd,
  CodeValue,
  Callout,
  type PageHeaderProps,
  type EmptyStateProps,
  type CalloutProps,
  type CalloutTone,
} from "./layout";
export {
  TextField,
  SelectField,
  Switch,
  Checkbox,
  SegmentedControl,
  StatusSelect,
  type TextFieldProps,
  type SelectOption,
  type SelectFieldProps,
  type SwitchProps,
  type CheckboxProps,
  type SegmentOption,
  type SegmentedControlProps,
  type StatusSelectProps,
} from "./fields";
export { DateField, type DateFieldProps } from "./DateField";
export { parseDateText, formatDateText } from "./dateText";
export { Select, type SelectProps, type ListOption } from "./Select";
export { ProgressBar, type ProgressBarProps } from "./ProgressBar";
export { useEscapeKey, Drawer, Modal, type DrawerProps, type ModalProps } from "./overlays";
export { CopyButton, type CopyButtonProps } from "./CopyButton";
export { Logo, type LogoProps } from "./Logo";
export { RelativeTime, type RelativeTimeProps } from "./RelativeTime";
