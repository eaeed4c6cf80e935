// Catches a page that fails to load or to render, so that the rest of the frame stays usable, and
// offers to load it again.
import { RefreshCw, TriangleAlert } from "lucide-react";
import { Component, type ReactNode } from "react";
import { Button, EmptyState } from "../components";
import { errorText } from "../ipc/client";
import type { LazyModule } from "./routes";

export interface PageBoundaryProps {
  /** Label of the button that loads the page again. */
  retryLabel: string;
  /** Called before the boundary renders its page again. */
  onRetry: () => void;
  children?: ReactNode;
}

interface PageBoundaryState {
  error: string | null;
}

export class PageBoundary extends Component<PageBoundaryProps, PageBoundaryState> {
  override state: PageBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): PageBoundaryState {
    return { error: errorText(error) };
  }

  private readonly retry = () => {
    this.props.onRetry();
    this.setState({ error: null });
  };

  override render() {
    if (this.state.error === null) return this.props.children;
    return (
      <EmptyState
        icon={TriangleAlert}
        title={this.state.error}
        action={
          <Button icon={RefreshCw} onClick={this.retry}>
            {this.props.retryLabel}
          </Button>
        }
      />
    );
  }
}

/**
 * The component of a lazily loaded module as it is when this renders: once the boundary above
 * starts over after `retry`, the fresh one rather than the one whose load failed.
 */
export function LazyPage({ module }: { module: LazyModule }) {
  const Page = module.Component;
  return <Page />;
}
