// The sign-in's part of the frame: the root loads the token before its first render and routes
// the app's links once mounted; the title bar shows whether the user is connected.
import { provideFrameParts } from "../seams";
import { getAuthToken, loadAuthToken, onAuthTokenChange, registerSignInLinks } from "./index";

provideFrameParts({ loadAuthToken, getAuthToken, onAuthTokenChange, registerSignInLinks });
